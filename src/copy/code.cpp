#include "copy/copy.h"
#include "module/module.h"

#include <atomic>
#include <cstring>
#include <dlfcn.h>

#include "zend_vm.h"

/* Instructions of a function copy that the owner's compiler resolved
 * against the owner's tables, made to resolve in the worker instead.
 *
 * A call the owner's compiler bound to one of the owner's user functions
 * (ZEND_INIT_FCALL) holds that function's frame size and passes each
 * argument the way that function takes it; the worker's function of that
 * name, if any, is another. Such a call is made a call by name: the callee
 * is looked up when it runs and each argument is passed as the callee found
 * takes it. Internal functions are the same in every thread and stay bound.
 *
 * A function the compiler turned into an instruction of its own (strlen,
 * is_array, count ...), and since 8.4 a frameless call of an internal
 * function, is not looked up at all, so a worker that disabled the
 * function would still run it; there the instruction becomes the engine's
 * call of that function by name, which warns and gives null before 8.0 and
 * throws since, as in a request that disabled it. So does a call_user_func()
 * or call_user_func_array() compiled inline, where the worker disabled it.
 * Every instruction is the engine's own, with the VM's handler: no process-
 * wide handler runs the module's code for another thread's instructions. */

static bool brenvix_is_disabled_now(brenvix_special_name name)
{
	const char *text = BRENVIX_SPECIAL_NAME[name];
	auto *function = static_cast<zend_function *>(zend_hash_str_find_ptr(EG(function_table), text, strlen(text)));

	return brenvix_function_disabled(function);
}

/* A worker disables the same functions in every request it opens, so the
 * names are looked up once per thread. */
static thread_local uint32_t brenvix_disabled_names;
static thread_local bool brenvix_disabled_known;

static uint32_t brenvix_disabled_mask()
{
	if (!brenvix_disabled_known) {
		for (uint32_t name = BRENVIX_NO_NAME + 1; name < BRENVIX_SPECIAL_NAMES; name++) {
			if (brenvix_is_disabled_now(static_cast<brenvix_special_name>(name))) {
				brenvix_disabled_names |= 1u << name;
			}
		}
		brenvix_disabled_known = true;
	}
	return brenvix_disabled_names;
}

static bool brenvix_is_disabled(brenvix_special_name name)
{
	return brenvix_disabled_mask() & (1u << name);
}

/* The argument a ZEND_CHECK_FUNC_ARG added before an argument's first
 * fetch marks the call for (7.3): its number, or for one passed by name
 * (8.0) the index of its name among the literals */
constexpr uint32_t BRENVIX_NOTE_NAMED = 1u << 28;

/* What the rewrite makes of an instruction, as the first pass planned it:
 * the kind in the top bits, with the argument of a check or a send, or the
 * names of a stand-in's call (the function, and the one applied to it
 * first) */
constexpr uint32_t BRENVIX_PLAN_KIND = 7u << 29;
constexpr uint32_t BRENVIX_PLAN_CHECK = 1u << 29;      /* ZEND_CHECK_FUNC_ARG before it */
constexpr uint32_t BRENVIX_PLAN_STAND_IN = 2u << 29;   /* a call by name instead */
constexpr uint32_t BRENVIX_PLAN_USER_CALL = 3u << 29;  /* a call by name of the caller */
constexpr uint32_t BRENVIX_PLAN_SEND_FREE = 4u << 29;  /* a send, then its dropped op2 freed */
constexpr uint32_t BRENVIX_PLAN_USER_BOUND = 5u << 29; /* a bound call_user_func() made one by name */
constexpr uint32_t BRENVIX_PLAN_NEW = 6u << 29;        /* a `new` whose class the worker looks at first */

/* The caller of a call_user_func() the compiler bound to its callable, in
 * the plan of its ZEND_INIT_FCALL; none for ZEND_INIT_USER_CALL, which
 * names it */
enum : uint32_t { BRENVIX_CALLER_NAMED, BRENVIX_CALLER_CUF, BRENVIX_CALLER_CUFA };

/* --- the rewrite, in the worker ---------------------------------------- */

static void brenvix_set_opcode(zend_op *op, zend_uchar opcode)
{
	op->opcode = opcode;
	zend_vm_set_opcode_handler(op);
}

/* A bound call of the function named by its literal: by name from now on,
 * with the literal pair [name, lower-case name] of a call by name appended
 * (brenvix_copy_code left room for it). The cache slot stays. */
static void brenvix_call_by_name(zend_op_array *copy, zend_op *init)
{
	zval *name = copy->literals + brenvix_literal_index(copy, init, init->op2);
	uint32_t at = copy->last_literal;
	zval *pair = copy->literals + at;

	ZVAL_COPY(&pair[0], name);
	ZVAL_COPY(&pair[1], name);
	pair[0].u2 = name->u2;   /* before 7.3, the cache slot */
	pair[1].u2 = name->u2;
	copy->last_literal += 2;
	init->op1_type = IS_UNUSED;
	init->op1.num = 0;
	brenvix_set_literal(copy, init, &init->op2, at);
	brenvix_set_opcode(init, ZEND_INIT_FCALL_BY_NAME);
}

/* The fetches of a variable argument (an element, a property, a static
 * property, a variable named at run time, or a chain of them) in the mode
 * the owner's callee takes it: for reading, or for writing where it takes
 * a reference. */
struct brenvix_fetch_kind {
	zend_uchar read, write, func_arg;
	bool container;   /* op1 is what it fetches from */
	bool property;    /* its extended value holds flags beside its cache slot */
};

static const brenvix_fetch_kind brenvix_fetch_kinds[] = {
	{ ZEND_FETCH_R, ZEND_FETCH_W, ZEND_FETCH_FUNC_ARG, false, false },
	{ ZEND_FETCH_DIM_R, ZEND_FETCH_DIM_W, ZEND_FETCH_DIM_FUNC_ARG, true, false },
	{ ZEND_FETCH_OBJ_R, ZEND_FETCH_OBJ_W, ZEND_FETCH_OBJ_FUNC_ARG, true, true },
	{ ZEND_FETCH_STATIC_PROP_R, ZEND_FETCH_STATIC_PROP_W, ZEND_FETCH_STATIC_PROP_FUNC_ARG, false, true },
};

static const brenvix_fetch_kind *brenvix_fetch_kind_of(zend_uchar opcode, bool write)
{
	for (const brenvix_fetch_kind &kind : brenvix_fetch_kinds) {
		if (opcode == (write ? kind.write : kind.read)) {
			return &kind;
		}
	}
	return nullptr;
}

/* The first fetch of the argument send sends, or null where it is not one
 * such chain begun from a variable or $this. The compiler emits a chain's
 * fetches one after another, each taking the one before as its op1, and the
 * send right after. */
static zend_op *brenvix_argument_fetches(zend_op_array *copy, zend_op *send, bool write)
{
	zend_uchar type = send->op1_type;
	uint32_t var = send->op1.var;

	for (zend_op *op = send - 1; op >= copy->opcodes; op--) {
		const brenvix_fetch_kind *kind = brenvix_fetch_kind_of(op->opcode, write);
		if (!kind || op->result_type != type || op->result.var != var) {
			return nullptr;
		}
		if (!kind->container || op->op1_type == IS_CV || op->op1_type == IS_UNUSED) {
			return op;
		}
		if (!(op->op1_type & (IS_TMP_VAR | IS_VAR))) {
			return nullptr;
		}
		type = op->op1_type;
		var = op->op1.var;
	}
	return nullptr;
}

/* The plan of op for the rewrite, in plans (made on the first one) */
static void brenvix_plan_for(const zend_op_array *copy, uint32_t **plans, const zend_op *op, uint32_t plan)
{
	if (!*plans) {
		*plans = static_cast<uint32_t *>(ecalloc(copy->last, sizeof(uint32_t)));
	}
	(*plans)[op - copy->opcodes] = plan;
}

/* A variable argument fetched as the owner's callee takes it, fetched and
 * sent as the callee found at run time takes it instead, as the compiler
 * does for a callee it does not know: FUNC_ARG fetches, and since 7.3 a
 * ZEND_CHECK_FUNC_ARG before the first, noted in checks for the rewrite
 * that adds it. */
static bool brenvix_send_fetched(zend_op_array *copy, zend_op *send, uint32_t **checks)
{
	bool write = send->opcode == ZEND_SEND_REF;

	if (!(send->op1_type & (IS_TMP_VAR | IS_VAR))) {
		return false;
	}
	zend_op *first = brenvix_argument_fetches(copy, send, write);
	if (!first) {
		return false;
	}
	/* an argument passed by name names its parameter in a literal */
	uint32_t arg = send->op2_type == IS_CONST
		? BRENVIX_NOTE_NAMED | brenvix_literal_index(copy, send, send->op2) : send->op2.num;
	const brenvix_fetch_kind *kind = nullptr;
	for (zend_op *op = first; op < send; op++) {
		kind = brenvix_fetch_kind_of(op->opcode, write);
		if (op > first) {
			op->op1_type = IS_VAR;
		}
		op->result_type = IS_VAR;
		if (kind->property) {
			op->extended_value &= ~BRENVIX_FETCH_DIM_WRITE;
		}
		brenvix_func_arg_number(op, arg);
		brenvix_set_opcode(op, kind->func_arg);
	}
	if (kind->property) {
		(send - 1)->extended_value |= BRENVIX_FETCH_REF;
	}
	send->op1_type = IS_VAR;
	brenvix_set_opcode(send, BRENVIX_SEND_FUNC_ARG);
	if (BRENVIX_FUNC_ARG_MARKED) {
		brenvix_plan_for(copy, checks, first, BRENVIX_PLAN_CHECK | arg);
	}
	return true;
}

/* An argument of a call made by name, passed as the callee found takes it.
 * One fetched for writing stays a reference where it is not a chain of
 * fetches: no instruction of the engine can still read it for reading. */
static void brenvix_send_by_name(zend_op_array *copy, zend_op *op, uint32_t **checks)
{
	if ((op->opcode == ZEND_SEND_REF || op->opcode == ZEND_SEND_VAR || op->opcode == ZEND_SEND_VAL)
		&& brenvix_send_fetched(copy, op, checks)) {
		return;
	}
	switch (op->opcode) {
		case ZEND_SEND_VAL:
			brenvix_set_opcode(op, op->op1_type == IS_VAR ? ZEND_SEND_VAR_NO_REF_EX : ZEND_SEND_VAL_EX);
			break;
		case ZEND_SEND_VAR:
			brenvix_set_opcode(op, op->op1_type == IS_CV ? ZEND_SEND_VAR_EX : ZEND_SEND_VAR_NO_REF_EX);
			break;
		case ZEND_SEND_VAR_NO_REF:
			brenvix_set_opcode(op, ZEND_SEND_VAR_NO_REF_EX);
			break;
		case ZEND_SEND_REF:
			if (op->op1_type == IS_CV) {
				brenvix_set_opcode(op, ZEND_SEND_VAR_EX);
			}
			break;
		default:
			break;
	}
}

/* A function compiled into an instruction, disabled here (under any of
 * its names, or the function applied to its result): the engine's call of
 * it by name instead, planned. Before 8.0 the disabled function is called
 * and warns; since, its call throws as for an undefined function. */
static void brenvix_stand_in(const zend_op_array *copy, uint32_t **plans, const zend_op *op)
{
	brenvix_special_name names[3];
	brenvix_special_name outer;

	if (!brenvix_special_function(op, names, &outer)) {
		return;
	}
	brenvix_special_name disabled = BRENVIX_NO_NAME;
	for (brenvix_special_name name : names) {
		if (name != BRENVIX_NO_NAME && brenvix_is_disabled(name)) {
			disabled = name;
			break;
		}
	}
	if (outer != BRENVIX_NO_NAME) {
		/* The engine makes the pair one instruction wherever the outer
		 * function is enabled, whatever the inner one: only the outer one
		 * disables it. The inner one is then called by name where it is
		 * disabled too, so that it warns first. */
		if (brenvix_is_disabled(outer)) {
			brenvix_plan_for(copy, plans, op, BRENVIX_PLAN_STAND_IN | outer | (static_cast<uint32_t>(disabled) << 8));
		}
	} else if (disabled != BRENVIX_NO_NAME) {
		brenvix_plan_for(copy, plans, op, BRENVIX_PLAN_STAND_IN | disabled);
	}
}

static bool brenvix_is_internal(zend_op_array *copy, zend_op *init)
{
	zval *name = copy->literals + brenvix_literal_index(copy, init, init->op2);
	auto *function = static_cast<zend_function *>(zend_hash_find_ptr(EG(function_table), Z_STR_P(name)));

	return function && function->type == ZEND_INTERNAL_FUNCTION;
}

/* --- instructions added ------------------------------------------------- */

/* The slot of argument arg (from 1) in a callee's frame, as a send names it */
static uint32_t brenvix_arg_slot(uint32_t arg)
{
	return static_cast<uint32_t>(reinterpret_cast<zend_intptr_t>(ZEND_CALL_ARG(nullptr, arg)));
}

/* The instructions of a copy made anew where some become several: old
 * positions mapped to new ones, every jump, jump table, try/catch offset
 * and live range set for the new positions, constant operands for the new
 * literals. A jump to an instruction goes to the first one it became. */
enum brenvix_growth : uint8_t {
	BRENVIX_KEEP,
	BRENVIX_FRAMELESS_BY_NAME,   /* a frameless call, made a call by name */
	BRENVIX_ABSORBED,            /* the OP_DATA of one */
	BRENVIX_CHECK_BEFORE,        /* a ZEND_CHECK_FUNC_ARG, then the instruction */
	BRENVIX_STAND_IN,            /* a call by name of the function it stands for */
	BRENVIX_USER_CALL,           /* a call by name of a disabled caller */
	BRENVIX_USER_BOUND,          /* a ZEND_INIT_USER_CALL of a bound call's callable */
	BRENVIX_SEND_FREE,           /* the send, then a FREE of its old op2 */
	BRENVIX_NEW_LOOKED_AT,       /* the class fetched, the worker's look at it, then the `new` */
};

struct brenvix_rewrite {
	zend_op_array old;           /* the copy as it was */
	const uint32_t *plans;       /* what the first pass planned, or null */
	brenvix_growth *growth;      /* per old instruction */
	uint32_t *start;             /* the first new instruction of each old one */
	uint32_t *main;              /* the new instruction that is the old one */
	uint32_t last;               /* new instructions */
	uint32_t literals;           /* literals added, at most */
	uint32_t slots;              /* cache slots added */
	uint32_t literal;            /* the next new literal */
};

/* An operand of an old instruction, as an operand of a new one */
static void brenvix_move_operand(const brenvix_rewrite &rw, const zend_op *from, znode_op node, zend_uchar type,
	zend_op_array *copy, zend_op *to, znode_op *to_node, zend_uchar *to_type)
{
	*to_type = type;
	*to_node = node;
	if (type == IS_CONST) {
		brenvix_set_literal(copy, to, to_node, brenvix_literal_index(&rw.old, from, node));
	}
}

/* A frameless call of a function the worker does not have under its name
 * (disabled, or another function by then): none in the worker's table, or
 * another one */
static bool brenvix_frameless_gone(const zend_op *op)
{
	uint32_t args;
	const zend_function *function = brenvix_frameless_function(op, &args);

	if (!function) {
		return false;
	}
	zend_string *name = function->common.function_name;
	zend_string *lower = zend_string_tolower(name);
	auto *here = static_cast<zend_function *>(zend_hash_find_ptr(EG(function_table), lower));
	zend_string_release(lower);
	return here != function;
}

/* A namespaced call's branch to the frameless call of the global function
 * of its name, where the worker does not have that function: it falls
 * through to the call by name, which finds what the worker has, or throws
 * as for an undefined function. */
static void brenvix_frameless_branch(zend_op_array *copy, zend_op *op)
{
	if (!brenvix_is_frameless_branch(op)) {
		return;
	}
	zend_string *name = Z_STR_P(copy->literals + brenvix_literal_index(copy, op, op->op1));
	const char *base = static_cast<const char *>(zend_memrchr(ZSTR_VAL(name), '\\', ZSTR_LEN(name)));
	base = base ? base + 1 : ZSTR_VAL(name);
	size_t length = ZSTR_LEN(name) - static_cast<size_t>(base - ZSTR_VAL(name));
	if (zend_hash_str_find(EG(function_table), base, length)) {
		return;
	}
	op->opcode = ZEND_NOP;
	op->op1_type = IS_UNUSED;
	op->op2_type = IS_UNUSED;
	op->result_type = IS_UNUSED;
	op->op1.num = op->op2.num = op->extended_value = 0;
}

static void brenvix_emit_same(const brenvix_rewrite &rw, zend_op_array *copy, const zend_op *from, zend_op *to);

/* An argument of a call the rewrite makes: an operand of an old
 * instruction (from), or a new literal or temporary (from null) */
struct brenvix_arg {
	zend_uchar type;
	znode_op node;
	const zend_op *from;
};

static brenvix_arg brenvix_old_operand(const zend_op *from, zend_uchar type, znode_op node)
{
	return brenvix_arg{ type, node, from };
}

/* A new literal, set from value */
static brenvix_arg brenvix_new_literal(brenvix_rewrite &rw, zend_op_array *copy, zval *value)
{
	brenvix_arg arg = {};
	zval *literal = copy->literals + rw.literal;

	memset(literal, 0, sizeof(zval));
	ZVAL_COPY_VALUE(literal, value);
	arg.type = IS_CONST;
	arg.node.constant = rw.literal++;
	return arg;
}

static brenvix_arg brenvix_new_temporary(zend_op_array *copy)
{
	brenvix_arg arg = {};

	arg.type = IS_TMP_VAR;
	arg.node.var = static_cast<uint32_t>(reinterpret_cast<zend_intptr_t>(
		ZEND_CALL_VAR_NUM(nullptr, copy->last_var + copy->T)));
	copy->T++;
	return arg;
}

static void brenvix_set_operand(const brenvix_rewrite &rw, zend_op_array *copy, zend_op *to, const brenvix_arg &arg,
	znode_op *node, zend_uchar *type)
{
	*type = arg.type;
	*node = arg.node;
	if (arg.type == IS_CONST) {
		brenvix_set_literal(copy, to, node, arg.from ? brenvix_literal_index(&rw.old, arg.from, arg.node) : arg.node.constant);
	}
}

static void brenvix_blank(zend_op *to, const zend_op *from, zend_uchar opcode)
{
	memset(to, 0, sizeof(zend_op));
	to->opcode = opcode;
	to->op1_type = to->op2_type = to->result_type = IS_UNUSED;
	to->lineno = from->lineno;
}

/* INIT_FCALL_BY_NAME of the function name, for args arguments: the
 * engine's call by name, as a plain request compiles a call of a function
 * it does not know */
static void brenvix_emit_init(brenvix_rewrite &rw, zend_op_array *copy, const zend_op *from, zend_op *to,
	zend_string *name, uint32_t args)
{
	zval *pair = copy->literals + rw.literal;

	brenvix_blank(to, from, ZEND_INIT_FCALL_BY_NAME);
	memset(pair, 0, sizeof(zval) * 2);
	ZVAL_STR_COPY(&pair[0], name);
	ZVAL_STR(&pair[1], zend_string_tolower(name));
	/* the call looks the name up by its hash as known */
	zend_string_hash_val(Z_STR(pair[0]));
	zend_string_hash_val(Z_STR(pair[1]));
	to->op2_type = IS_CONST;
	brenvix_set_literal(copy, to, &to->op2, rw.literal);
	to->extended_value = args;
	brenvix_call_cache_slot(to, pair, static_cast<uint32_t>(copy->cache_size + sizeof(void *) * rw.slots));
	rw.literal += 2;
	rw.slots++;
}

/* A send of argument number (from 1) as to a call by name */
static void brenvix_emit_send(const brenvix_rewrite &rw, zend_op_array *copy, const zend_op *from, zend_op *to,
	const brenvix_arg &arg, uint32_t number)
{
	brenvix_blank(to, from, (arg.type & (IS_CV | IS_VAR)) ? ZEND_SEND_VAR_EX : ZEND_SEND_VAL_EX);
	brenvix_set_operand(rw, copy, to, arg, &to->op1, &to->op1_type);
	to->op2.num = number;
	/* the argument's slot in the callee's frame */
	to->result.var = brenvix_arg_slot(number);
}

/* The sends of args, then DO_FCALL_BY_NAME into result: the number of
 * instructions made */
static uint32_t brenvix_emit_sends_and_call(const brenvix_rewrite &rw, zend_op_array *copy, const zend_op *from,
	zend_op *to, const brenvix_arg *args, uint32_t count, zend_uchar result_type, znode_op result)
{
	for (uint32_t i = 0; i < count; i++) {
		brenvix_emit_send(rw, copy, from, to + i, args[i], i + 1);
	}
	zend_op *call = to + count;
	brenvix_blank(call, from, ZEND_DO_FCALL_BY_NAME);
	/* a result the instruction gave to a branch after it is the branch's
	 * operand too */
	call->result_type = result_type & (IS_TMP_VAR | IS_VAR);
	call->result = result;
	return count + 1;
}

/* A frameless call, by name */
static uint32_t brenvix_emit_frameless(brenvix_rewrite &rw, zend_op_array *copy, const zend_op *from, zend_op *to)
{
	uint32_t count;
	const zend_function *function = brenvix_frameless_function(from, &count);
	brenvix_arg args[3] = {
		brenvix_old_operand(from, from->op1_type, from->op1),
		brenvix_old_operand(from, from->op2_type, from->op2),
		brenvix_old_operand(from + 1, (from + 1)->op1_type, (from + 1)->op1),
	};

	brenvix_emit_init(rw, copy, from, to, function->common.function_name, count);
	return 1 + brenvix_emit_sends_and_call(rw, copy, from, to + 1, args, count, from->result_type, from->result);
}

/* INIT_FCALL_BY_NAME of a function compiled into instructions */
static void brenvix_emit_init_special(brenvix_rewrite &rw, zend_op_array *copy, const zend_op *from, zend_op *to,
	brenvix_special_name name, uint32_t args)
{
	zend_string *text = zend_string_init(BRENVIX_SPECIAL_NAME[name], strlen(BRENVIX_SPECIAL_NAME[name]), 0);

	brenvix_emit_init(rw, copy, from, to, text, args);
	zend_string_release(text);
}

/* The haystack of in_array() as written, from the instruction's table of
 * its values as keys */
static zval brenvix_haystack(const zval *table)
{
	HashTable *values = brenvix_new_array(zend_hash_num_elements(Z_ARR_P(table)));
	zend_string *key;
	zend_ulong index;
	zval value, out;

	ZEND_HASH_FOREACH_KEY(Z_ARR_P(table), index, key) {
		if (key) {
			ZVAL_STR_COPY(&value, key);
		} else {
			ZVAL_LONG(&value, static_cast<zend_long>(index));
		}
		zend_hash_next_index_insert_new(values, &value);
	} ZEND_HASH_FOREACH_END();
	ZVAL_ARR(&out, values);
	return out;
}

/* A function compiled into an instruction, called by name with the
 * instruction's operands as its arguments. array_slice(func_get_args(), n)
 * calls func_get_args() by name too where it is disabled (it warns
 * first), else the instruction gives it alone. */
static uint32_t brenvix_emit_stand_in(brenvix_rewrite &rw, zend_op_array *copy, const zend_op *from, zend_op *to,
	uint32_t plan)
{
	auto name = static_cast<brenvix_special_name>(plan & 0xff);
	auto inner = static_cast<brenvix_special_name>((plan >> 8) & 0xff);
	brenvix_arg args[3];
	uint32_t count = 0;
	uint32_t made = 0;

	if (name == BRENVIX_ARRAY_SLICE) {
		brenvix_emit_init_special(rw, copy, from, to, name, 2);
		made++;
		args[0] = brenvix_new_temporary(copy);
		if (inner != BRENVIX_NO_NAME) {
			brenvix_emit_init_special(rw, copy, from, to + made, inner, 0);
			made++;
			made += brenvix_emit_sends_and_call(rw, copy, from, to + made, nullptr, 0, IS_TMP_VAR, args[0].node);
		} else {
			zend_op *all = to + made++;
			*all = *from;
			all->op1_type = IS_UNUSED;
			all->op1.num = 0;
			all->result_type = IS_TMP_VAR;
			all->result = args[0].node;
		}
		args[1] = brenvix_old_operand(from, from->op1_type, from->op1);
		return made + brenvix_emit_sends_and_call(rw, copy, from, to + made, args, 2, from->result_type, from->result);
	}
	if (from->op1_type != IS_UNUSED) {
		args[count++] = brenvix_old_operand(from, from->op1_type, from->op1);
	}
	if (name == BRENVIX_IN_ARRAY) {
		zval haystack = brenvix_haystack(rw.old.literals + brenvix_literal_index(&rw.old, from, from->op2));
		args[count++] = brenvix_new_literal(rw, copy, &haystack);
		if (from->extended_value) {
			zval strict;
			ZVAL_TRUE(&strict);
			args[count++] = brenvix_new_literal(rw, copy, &strict);
		}
	} else if (from->op2_type != IS_UNUSED) {
		args[count++] = brenvix_old_operand(from, from->op2_type, from->op2);
	}
	brenvix_emit_init_special(rw, copy, from, to, name, count);
	return 1 + brenvix_emit_sends_and_call(rw, copy, from, to + 1, args, count, from->result_type, from->result);
}

/* The caller's name: the literal of a ZEND_INIT_USER_CALL, or the one the
 * plan of a bound call gives */
static zend_string *brenvix_user_caller(const brenvix_rewrite &rw, const zend_op *from, uint32_t plan)
{
	switch (plan & ~BRENVIX_PLAN_KIND) {
		case BRENVIX_CALLER_CUF:
			return zend_string_init("call_user_func", sizeof("call_user_func") - 1, 0);
		case BRENVIX_CALLER_CUFA:
			return zend_string_init("call_user_func_array", sizeof("call_user_func_array") - 1, 0);
		default:
			return zend_string_copy(Z_STR_P(rw.old.literals + brenvix_literal_index(&rw.old, from, from->op1)));
	}
}

/* ZEND_INIT_USER_CALL of a disabled caller, or such a call the compiler
 * bound: INIT_FCALL_BY_NAME of the caller, the callable sent first; the
 * first pass made its arguments' sends follow */
static uint32_t brenvix_emit_user_call(brenvix_rewrite &rw, zend_op_array *copy, const zend_op *from, zend_op *to,
	uint32_t plan)
{
	zend_string *name = brenvix_user_caller(rw, from, plan);
	uint32_t args = zend_string_equals_literal(name, "call_user_func_array") ? 2 : from->extended_value + 1;

	brenvix_emit_init(rw, copy, from, to, name, args);
	zend_string_release(name);
	brenvix_emit_send(rw, copy, from, to + 1, brenvix_old_operand(from, from->op2_type, from->op2), 1);
	return 2;
}

/* A bound call whose callable the worker has as no internal function:
 * the engine's ZEND_INIT_USER_CALL of it, which finds it when it runs and
 * reports it as the caller does where it is not there */
static uint32_t brenvix_emit_user_bound(brenvix_rewrite &rw, zend_op_array *copy, const zend_op *from, zend_op *to,
	uint32_t plan)
{
	zval caller;
	ZVAL_STR(&caller, brenvix_user_caller(rw, from, plan));
	brenvix_arg name = brenvix_new_literal(rw, copy, &caller);

	brenvix_blank(to, from, ZEND_INIT_USER_CALL);
	to->op1_type = IS_CONST;
	brenvix_set_literal(copy, to, &to->op1, name.node.constant);
	brenvix_move_operand(rw, from, from->op2, from->op2_type, copy, to, &to->op2, &to->op2_type);
	to->extended_value = from->extended_value;
	return 1;
}

/* A send whose old op2, a temporary, is dropped: freed after it */
static uint32_t brenvix_emit_send_free(const brenvix_rewrite &rw, zend_op_array *copy, const zend_op *from,
	zend_op *to, uint32_t arg)
{
	brenvix_emit_same(rw, copy, from, to);
	to->op2_type = IS_UNUSED;
	to->op2.num = arg;
	brenvix_blank(to + 1, from, ZEND_FREE);
	to[1].op1_type = from->op2_type;
	to[1].op1 = from->op2;
	return 2;
}

/* A `new` where the worker disables classes: its class fetched (as the
 * `new` would find it: by name, or self, parent or static), a call of the
 * worker's function that puts the empty class of a disabled one in its
 * place, then the `new` of what the fetch left. A `new` of a class already
 * fetched (`new $name`, an anonymous class) takes the call alone. */
static uint32_t brenvix_emit_new(brenvix_rewrite &rw, zend_op_array *copy, const zend_op *from, zend_op *to)
{
	uint32_t at = 0;
	znode_op klass = from->op1;

	if (from->op1_type != IS_VAR) {
		klass = brenvix_new_temporary(copy).node;
		zend_op *fetch = to + at++;
		brenvix_blank(fetch, from, ZEND_FETCH_CLASS);
		fetch->result_type = IS_VAR;
		fetch->result = klass;
		if (from->op1_type == IS_CONST) {
			fetch->op2_type = IS_CONST;
			brenvix_set_literal(copy, fetch, &fetch->op2, brenvix_literal_index(&rw.old, from, from->op1));
			brenvix_fetch_class_set(fetch, ZEND_FETCH_CLASS_DEFAULT | ZEND_FETCH_CLASS_EXCEPTION, brenvix_new_cache_slot(from));
		} else {
			brenvix_fetch_class_set(fetch, from->op1.num, 0);
		}
	}
	zend_string *name = zend_string_init(BRENVIX_NEW_LOOK, sizeof(BRENVIX_NEW_LOOK) - 1, 0);
	brenvix_emit_init(rw, copy, from, to + at++, name, 0);
	zend_string_release(name);
	brenvix_blank(to + at++, from, ZEND_DO_FCALL_BY_NAME);
	zend_op *made = to + at++;
	brenvix_emit_same(rw, copy, from, made);
	made->op1_type = IS_VAR;
	made->op1 = klass;
	return at;
}

/* Has the rewrite already given this `new` the worker's look at its class? */
static bool brenvix_new_looked_at(const zend_op_array *code, const zend_op *op)
{
	if (op->op1_type != IS_VAR || op - code->opcodes < 2 || op[-1].opcode != ZEND_DO_FCALL_BY_NAME
		|| op[-2].opcode != ZEND_INIT_FCALL_BY_NAME || op[-2].op2_type != IS_CONST) {
		return false;
	}
	const zval *name = code->literals + brenvix_literal_index(code, op - 2, op[-2].op2);
	return Z_TYPE_P(name) == IS_STRING && Z_STRLEN_P(name) == sizeof(BRENVIX_NEW_LOOK) - 1
		&& memcmp(Z_STRVAL_P(name), BRENVIX_NEW_LOOK, sizeof(BRENVIX_NEW_LOOK) - 1) == 0;
}

static thread_local bool brenvix_news_looked_at;

void brenvix_adapt_news_set(bool on)
{
	brenvix_news_looked_at = on;
}

static void brenvix_remap_jumps(const brenvix_rewrite &rw, zend_op_array *copy, uint32_t i)
{
	const zend_op_array *old = &rw.old;
	const zend_op *from = old->opcodes + i;
	zend_op *to = copy->opcodes + rw.main[i];
	brenvix_jumps jumps = brenvix_jumps_of(from);

	if (jumps.op1) {
		uint32_t target = static_cast<uint32_t>(OP_JMP_ADDR(from, from->op1) - rw.old.opcodes);
		ZEND_SET_OP_JMP_ADDR(to, to->op1, copy->opcodes + rw.start[target]);
	}
	if (jumps.op2) {
		uint32_t target = static_cast<uint32_t>(OP_JMP_ADDR(from, from->op2) - rw.old.opcodes);
		ZEND_SET_OP_JMP_ADDR(to, to->op2, copy->opcodes + rw.start[target]);
	}
	if (jumps.extended) {
		/* before 7.3 the last catch names none: an offset out of the code */
		auto target = static_cast<uint32_t>(ZEND_OFFSET_TO_OPLINE_NUM(old, from, from->extended_value));
		if (target < old->last) {
			to->extended_value = static_cast<uint32_t>(ZEND_OPLINE_NUM_TO_OFFSET(copy, to, rw.start[target]));
		}
	}
	if (jumps.table) {
		zval *table = copy->literals + brenvix_literal_index(copy, to, to->op2);
		/* the copy's own: opcache's are immutable, in shared memory */
		if (!Z_REFCOUNTED_P(table) || GC_REFCOUNT(Z_ARR_P(table)) > 1) {
			HashTable *own = zend_array_dup(Z_ARR_P(table));
			if (Z_REFCOUNTED_P(table)) {
				GC_DELREF(Z_ARR_P(table));
			}
			ZVAL_ARR(table, own);
		}
		zval *offset;
		ZEND_HASH_FOREACH_VAL(Z_ARR_P(table), offset) {
			uint32_t target = static_cast<uint32_t>(ZEND_OFFSET_TO_OPLINE_NUM(old, from, Z_LVAL_P(offset)));
			Z_LVAL_P(offset) = ZEND_OPLINE_NUM_TO_OFFSET(copy, to, rw.start[target]);
		} ZEND_HASH_FOREACH_END();
	}
}

static void brenvix_remap_ranges(const brenvix_rewrite &rw, zend_op_array *copy)
{
	for (int i = 0; i < copy->last_try_catch; i++) {
		zend_try_catch_element *element = &copy->try_catch_array[i];
		element->try_op = rw.start[element->try_op];
		element->catch_op = element->catch_op ? rw.start[element->catch_op] : 0;
		element->finally_op = element->finally_op ? rw.start[element->finally_op] : 0;
		element->finally_end = element->finally_end ? rw.start[element->finally_end] : 0;
	}
	if (BRENVIX_LIVE_RANGES_RECALC) {
		brenvix_recalc_live_ranges(copy);
		return;
	}
	/* a temporary stays live until the instruction that takes it */
	for (int i = 0; i < copy->last_live_range; i++) {
		zend_live_range *range = &copy->live_range[i];
		range->start = rw.start[range->start];
		range->end = range->end < rw.old.last ? rw.main[range->end] : copy->last;
	}
}

/* What each instruction becomes; false where every one stays itself */
static void brenvix_plan(brenvix_rewrite &rw, const zend_op_array *copy, uint32_t i, brenvix_growth growth)
{
	if (!rw.growth) {
		rw.growth = static_cast<brenvix_growth *>(ecalloc(copy->last, sizeof(brenvix_growth)));
	}
	rw.growth[i] = growth;
}

static bool brenvix_plan_rewrite(brenvix_rewrite &rw, zend_op_array *copy)
{
	for (uint32_t i = 0; i < copy->last; i++) {
		const zend_op *op = copy->opcodes + i;
		uint32_t plan = rw.plans ? rw.plans[i] : 0;
		uint32_t args;
		switch (plan & BRENVIX_PLAN_KIND) {
			case BRENVIX_PLAN_CHECK:
				brenvix_plan(rw, copy, i, BRENVIX_CHECK_BEFORE);
				rw.last += 2;
				continue;
			case BRENVIX_PLAN_STAND_IN:
				/* at most: two calls, one of 3 arguments; 3 literals more */
				brenvix_plan(rw, copy, i, BRENVIX_STAND_IN);
				rw.last += 7;
				rw.literals += 6;
				continue;
			case BRENVIX_PLAN_USER_CALL:
				brenvix_plan(rw, copy, i, BRENVIX_USER_CALL);
				rw.last += 2;
				rw.literals += 2;
				continue;
			case BRENVIX_PLAN_USER_BOUND:
				brenvix_plan(rw, copy, i, BRENVIX_USER_BOUND);
				rw.last += 1;
				rw.literals += 1;
				continue;
			case BRENVIX_PLAN_SEND_FREE:
				brenvix_plan(rw, copy, i, BRENVIX_SEND_FREE);
				rw.last += 2;
				continue;
			case BRENVIX_PLAN_NEW:
				/* at most: the fetch, the call, the `new`; the called name's pair */
				brenvix_plan(rw, copy, i, BRENVIX_NEW_LOOKED_AT);
				rw.last += 4;
				rw.literals += 2;
				continue;
			default:
				break;
		}
		if (BRENVIX_FRAMELESS_CALLS && brenvix_frameless_function(op, &args) && brenvix_frameless_gone(op)) {
			brenvix_plan(rw, copy, i, BRENVIX_FRAMELESS_BY_NAME);
			rw.last += args + 2;
			rw.literals += 2;
			if (args == 3) {
				rw.growth[++i] = BRENVIX_ABSORBED;
			}
			continue;
		}
		rw.last++;
	}
	return rw.growth != nullptr;
}

/* The instruction itself, its constant operands set for the new literals */
static void brenvix_emit_same(const brenvix_rewrite &rw, zend_op_array *copy, const zend_op *from, zend_op *to)
{
	*to = *from;
	brenvix_move_operand(rw, from, from->op1, from->op1_type, copy, to, &to->op1, &to->op1_type);
	brenvix_move_operand(rw, from, from->op2, from->op2_type, copy, to, &to->op2, &to->op2_type);
}

/* Since 7.3 the first fetch of an argument for a call by name reads how
 * the callee takes it from the mark that a ZEND_CHECK_FUNC_ARG before it
 * leaves on the call; an argument passed by name (8.0) names it by a
 * literal, and the check caches its position in two slots. */
static void brenvix_emit_check(brenvix_rewrite &rw, zend_op_array *copy, const zend_op *from, zend_op *to, uint32_t arg)
{
	memset(to, 0, sizeof(zend_op));
	to->opcode = BRENVIX_CHECK_FUNC_ARG;
	to->op1_type = IS_UNUSED;
	to->result_type = IS_UNUSED;
	to->lineno = from->lineno;
	if (arg & BRENVIX_NOTE_NAMED) {
		to->op2_type = IS_CONST;
		brenvix_set_literal(copy, to, &to->op2, arg & ~BRENVIX_NOTE_NAMED);
		to->result.num = static_cast<uint32_t>(copy->cache_size + sizeof(void *) * rw.slots);
		rw.slots += 2;
	} else {
		to->op2_type = IS_UNUSED;
		to->op2.num = arg;
	}
}

/* false where nothing changed; the old blocks go to graveyard where one is given */
static bool brenvix_rewrite_code(zend_op_array *copy, const uint32_t *plans, HashTable *graveyard = nullptr)
{
	brenvix_rewrite rw = {};

	rw.plans = plans;
	if (!brenvix_plan_rewrite(rw, copy)) {
		return false;
	}
	rw.old = *copy;
	rw.start = static_cast<uint32_t *>(safe_emalloc(rw.old.last, sizeof(uint32_t), 0));
	rw.main = static_cast<uint32_t *>(safe_emalloc(rw.old.last, sizeof(uint32_t), 0));

	/* the block, as brenvix_copy_code lays it out */
	size_t code = sizeof(zend_op) * rw.last;
	size_t literals = sizeof(zval) * (rw.old.last_literal + rw.literals);
	if (BRENVIX_LITERALS_IN_CODE) {
		code = ZEND_MM_ALIGNED_SIZE_EX(code, 16);
		char *block = static_cast<char *>(emalloc(code + literals));
		copy->opcodes = reinterpret_cast<zend_op *>(block);
		copy->literals = reinterpret_cast<zval *>(block + code);
	} else {
		copy->opcodes = static_cast<zend_op *>(emalloc(code));
		copy->literals = static_cast<zval *>(emalloc(literals));
	}
	if (rw.old.last_literal) {
		memcpy(copy->literals, rw.old.literals, sizeof(zval) * rw.old.last_literal);
	}

	uint32_t at = 0;
	rw.literal = rw.old.last_literal;
	for (uint32_t i = 0; i < rw.old.last; i++) {
		const zend_op *from = rw.old.opcodes + i;
		zend_op *to = copy->opcodes + at;
		uint32_t plan = rw.plans ? rw.plans[i] : 0;
		rw.start[i] = at;
		switch (rw.growth[i]) {
			case BRENVIX_KEEP:
				brenvix_emit_same(rw, copy, from, to);
				at++;
				break;
			case BRENVIX_CHECK_BEFORE:
				brenvix_emit_check(rw, copy, from, to, plan & ~BRENVIX_PLAN_KIND);
				brenvix_emit_same(rw, copy, from, to + 1);
				at += 2;
				break;
			case BRENVIX_FRAMELESS_BY_NAME:
				at += brenvix_emit_frameless(rw, copy, from, to);
				break;
			case BRENVIX_STAND_IN:
				at += brenvix_emit_stand_in(rw, copy, from, to, plan);
				break;
			case BRENVIX_USER_CALL:
				at += brenvix_emit_user_call(rw, copy, from, to, plan);
				break;
			case BRENVIX_USER_BOUND:
				at += brenvix_emit_user_bound(rw, copy, from, to, plan);
				break;
			case BRENVIX_SEND_FREE:
				at += brenvix_emit_send_free(rw, copy, from, to, plan & ~BRENVIX_PLAN_KIND);
				break;
			case BRENVIX_NEW_LOOKED_AT:
				at += brenvix_emit_new(rw, copy, from, to);
				break;
			case BRENVIX_ABSORBED:
				rw.start[i] = at - 1;
				break;
		}
		/* the old instruction, or what takes its operands first */
		rw.main[i] = rw.growth[i] == BRENVIX_KEEP || rw.growth[i] == BRENVIX_CHECK_BEFORE
			|| rw.growth[i] == BRENVIX_ABSORBED || rw.growth[i] == BRENVIX_NEW_LOOKED_AT ? at - 1 : rw.start[i] + 1;
	}
	copy->last = at;
	copy->last_literal = rw.literal;
	for (uint32_t i = 0; i < rw.old.last; i++) {
		if (rw.growth[i] == BRENVIX_KEEP || rw.growth[i] == BRENVIX_CHECK_BEFORE) {
			brenvix_remap_jumps(rw, copy, i);
		}
	}
	brenvix_remap_ranges(rw, copy);
	copy->cache_size += static_cast<int>(sizeof(void *) * rw.slots);

	if (graveyard) {
		/* another record may hold them yet: freed once every one is set */
		zend_hash_next_index_insert_ptr(graveyard, rw.old.opcodes);
		if (!BRENVIX_LITERALS_IN_CODE && rw.old.literals) {
			zend_hash_next_index_insert_ptr(graveyard, rw.old.literals);
		}
	} else {
		efree(rw.old.opcodes);
		if (!BRENVIX_LITERALS_IN_CODE && rw.old.literals) {
			efree(rw.old.literals);
		}
	}
	efree(rw.growth);
	efree(rw.start);
	efree(rw.main);
	return true;
}

/* call_user_func() and call_user_func_array() compile to a call of their
 * callable: ZEND_INIT_USER_CALL, naming the function, then the arguments
 * (ZEND_SEND_USER, or one ZEND_SEND_ARRAY), then the call. Where the
 * worker disabled the function, the call is one of that function by name
 * instead, with the callable as its first argument. */
static bool brenvix_user_call_disabled(zend_op_array *copy, const zend_op *op)
{
	if (op->op1_type != IS_CONST) {
		return false;
	}
	zval *name = copy->literals + brenvix_literal_index(copy, op, op->op1);
	return brenvix_function_disabled(static_cast<zend_function *>(zend_hash_find_ptr(EG(function_table), Z_STR_P(name))));
}

/* A call_user_func() or call_user_func_array() of a literal name that the
 * compiler bound: a ZEND_INIT_FCALL of the callable whose arguments are
 * sent as the caller's (ZEND_SEND_USER, or ZEND_SEND_ARRAY), or, with none,
 * called by ZEND_DO_FCALL, which the compiler gives no call it binds
 * where the VM's own executors run. The caller, or BRENVIX_CALLER_NAMED
 * for any other call. */
static uint32_t brenvix_bound_user_call(const zend_op *init, const zend_op *end)
{
	uint32_t level = 0;
	for (const zend_op *op = init + 1; op < end; op++) {
		switch (op->opcode) {
			case ZEND_INIT_FCALL:
			case ZEND_INIT_FCALL_BY_NAME:
			case ZEND_INIT_NS_FCALL_BY_NAME:
			case ZEND_INIT_METHOD_CALL:
			case ZEND_INIT_STATIC_METHOD_CALL:
			case ZEND_INIT_DYNAMIC_CALL:
			case ZEND_INIT_USER_CALL:
			case ZEND_NEW:
				level++;
				break;
			case ZEND_DO_FCALL:
			case ZEND_DO_ICALL:
			case ZEND_DO_UCALL:
			case ZEND_DO_FCALL_BY_NAME:
				if (level == 0) {
					return op->opcode == ZEND_DO_FCALL && zend_execute_ex == execute_ex && !zend_execute_internal
						? BRENVIX_CALLER_CUF : BRENVIX_CALLER_NAMED;
				}
				level--;
				break;
			case ZEND_SEND_USER:
			case ZEND_SEND_ARRAY:
			case ZEND_SEND_VAL:
			case ZEND_SEND_VAL_EX:
			case ZEND_SEND_VAR:
			case ZEND_SEND_VAR_EX:
			case ZEND_SEND_VAR_NO_REF:
			case ZEND_SEND_VAR_NO_REF_EX:
			case ZEND_SEND_REF:
			case ZEND_SEND_UNPACK:
				if (level == 0) {
					return op->opcode == ZEND_SEND_USER ? BRENVIX_CALLER_CUF
						: op->opcode == ZEND_SEND_ARRAY ? BRENVIX_CALLER_CUFA : BRENVIX_CALLER_NAMED;
				}
				break;
			default:
				if (op->opcode == BRENVIX_SEND_FUNC_ARG && level == 0) {
					return BRENVIX_CALLER_NAMED;
				}
				if (brenvix_ends_call_unmade(op)) {
					if (level == 0) {
						return BRENVIX_CALLER_NAMED;
					}
					level--;
				}
				break;
		}
	}
	return BRENVIX_CALLER_NAMED;
}

static bool brenvix_caller_disabled(uint32_t caller)
{
	const char *name = caller == BRENVIX_CALLER_CUFA ? "call_user_func_array" : "call_user_func";
	return brenvix_function_disabled(static_cast<zend_function *>(zend_hash_str_find_ptr(EG(function_table), name, strlen(name))));
}

/* An argument of such a call, one further on (the array of a
 * call_user_func_array() the second), sent as to a call by name. The
 * length of a slice of that array, where one was given, goes: a
 * temporary one is freed after the send. */
static void brenvix_user_send(const zend_op_array *copy, uint32_t **plans, zend_op *op)
{
	uint32_t arg = op->opcode == ZEND_SEND_ARRAY ? 2 : op->op2.num + 1;

	op->opcode = (op->op1_type & (IS_CV | IS_VAR)) ? ZEND_SEND_VAR_EX : ZEND_SEND_VAL_EX;
	op->extended_value = 0;
	op->result.var = brenvix_arg_slot(arg);
	if (op->op2_type & (IS_TMP_VAR | IS_VAR)) {
		brenvix_plan_for(copy, plans, op, BRENVIX_PLAN_SEND_FREE | arg);
		return;
	}
	op->op2_type = IS_UNUSED;
	op->op2.num = arg;
}

void brenvix_adapt_code(zend_op_array *copy)
{
	zend_op *end = copy->opcodes + copy->last;
	bool disabled = brenvix_disabled_mask() != 0;

	/* Calls nest: each send belongs to the innermost call begun. Each entry
	 * says whether that call is made by name, or is a disabled caller's. */
	enum : uint8_t { BOUND, NAMED, USER_NAMED };
	uint8_t *by_name = nullptr;
	uint32_t depth = 0;
	/* what the rewrite makes of each instruction, if anything */
	uint32_t *plans = nullptr;

	for (zend_op *op = copy->opcodes; op < end; op++) {
		switch (op->opcode) {
			case ZEND_INIT_FCALL: {
				bool named = !brenvix_is_internal(copy, op);
				brenvix_forget_call_slot(copy->literals + brenvix_literal_index(copy, op, op->op2));
				uint32_t caller = brenvix_bound_user_call(op, end);
				if (caller != BRENVIX_CALLER_NAMED && (named || brenvix_caller_disabled(caller))) {
					if (!by_name) {
						by_name = static_cast<uint8_t *>(ecalloc(copy->last, 1));
					}
					bool disabled_caller = brenvix_caller_disabled(caller);
					by_name[depth++] = disabled_caller ? USER_NAMED : BOUND;
					brenvix_plan_for(copy, &plans, op, (disabled_caller ? BRENVIX_PLAN_USER_CALL : BRENVIX_PLAN_USER_BOUND) | caller);
					break;
				}
				if (named && !by_name) {
					/* calls nest no deeper than there are instructions */
					by_name = static_cast<uint8_t *>(ecalloc(copy->last, 1));
				}
				if (by_name) {
					by_name[depth] = named ? NAMED : BOUND;
				}
				if (named) {
					brenvix_call_by_name(copy, op);
				}
				depth++;
				break;
			}
			case ZEND_INIT_USER_CALL:
				if (brenvix_user_call_disabled(copy, op)) {
					if (!by_name) {
						by_name = static_cast<uint8_t *>(ecalloc(copy->last, 1));
					}
					by_name[depth++] = USER_NAMED;
					brenvix_plan_for(copy, &plans, op, BRENVIX_PLAN_USER_CALL | BRENVIX_CALLER_NAMED);
					break;
				}
				/* fall through */
			case ZEND_NEW:
				if (brenvix_news_looked_at && !brenvix_new_looked_at(copy, op)) {
					brenvix_plan_for(copy, &plans, op, BRENVIX_PLAN_NEW);
				}
				/* fall through */
			case ZEND_INIT_FCALL_BY_NAME:
			case ZEND_INIT_NS_FCALL_BY_NAME:
			case ZEND_INIT_METHOD_CALL:
			case ZEND_INIT_STATIC_METHOD_CALL:
			case ZEND_INIT_DYNAMIC_CALL:
				if (by_name) {
					by_name[depth] = BOUND;
				}
				depth++;
				break;
			case ZEND_SEND_USER:
			case ZEND_SEND_ARRAY:
				if (depth && by_name && by_name[depth - 1] == USER_NAMED) {
					brenvix_user_send(copy, &plans, op);
				}
				break;
			case ZEND_DO_ICALL:
			case ZEND_DO_UCALL:
				if (depth && by_name && by_name[depth - 1] == NAMED) {
					brenvix_set_opcode(op, ZEND_DO_FCALL);
				}
				/* fall through */
			case ZEND_DO_FCALL:
			case ZEND_DO_FCALL_BY_NAME:
				depth -= depth ? 1 : 0;
				break;
			case ZEND_SEND_VAL:
			case ZEND_SEND_VAR:
			case ZEND_SEND_VAR_NO_REF:
			case ZEND_SEND_REF:
				if (depth && by_name && by_name[depth - 1] == NAMED) {
					brenvix_send_by_name(copy, op, &plans);
				}
				break;
			default:
				if (brenvix_ends_call_unmade(op)) {
					depth -= depth ? 1 : 0;
				} else if (BRENVIX_FRAMELESS_CALLS && brenvix_is_frameless_branch(op)) {
					brenvix_frameless_branch(copy, op);
				} else if (disabled) {
					brenvix_stand_in(copy, &plans, op);
				}
				break;
		}
	}
	if (by_name) {
		efree(by_name);
	}
	brenvix_rewrite_code(copy, plans);
	if (plans) {
		efree(plans);
	}
	if (brenvix_news_looked_at) {
		brenvix_adapt_const_news(copy);
	}
	end = copy->opcodes + copy->last;
	/* The VM's own handlers for every instruction: the source's may be
	 * ones the optimizer chose by the types the owner's callees return, or
	 * the JIT's counters and machine code made for the source alone. */
	for (zend_op *op = copy->opcodes; op < end; op++) {
		zend_vm_set_opcode_handler(op);
	}
}

/* --- code the worker compiled itself ------------------------------------------
 * Where the worker disables classes, the `new`s of every function a compile
 * made get the same look at their class as a copy's: the file's or the
 * string's own code, the functions and classes it added to the tables
 * (their methods, inherited ones and those a trait gave too) and the
 * closures and functions declared inside any of them. Records that share
 * instructions (a trait's method and its copy in a class) get the same new
 * instructions; the old ones are freed once all are set. */

struct brenvix_compiled_walk {
	HashTable seen;        /* the instructions met, old and new: the record that has them */
	HashTable graveyard;   /* the old blocks */
};

static void brenvix_adapt_compiled_code(brenvix_compiled_walk &walk, zend_op_array *code)
{
	if (!ZEND_USER_CODE(code->type) || brenvix_code_immutable(code)) {
		return;
	}
	auto old = static_cast<zend_ulong>(reinterpret_cast<uintptr_t>(code->opcodes));
	auto *done = static_cast<zend_op_array *>(zend_hash_index_find_ptr(&walk.seen, old));
	if (done) {
		if (done != code) {
			code->opcodes = done->opcodes;
			code->last = done->last;
			code->literals = done->literals;
			code->last_literal = done->last_literal;
			code->T = done->T;
			code->cache_size = done->cache_size;
			code->live_range = done->live_range;
			code->last_live_range = done->last_live_range;
		}
		return;
	}
	zend_hash_index_add_ptr(&walk.seen, old, code);
	brenvix_adapt_const_news(code);

	uint32_t *plans = nullptr;
	for (zend_op *op = code->opcodes, *end = op + code->last; op < end; op++) {
		if (op->opcode == ZEND_NEW && !brenvix_new_looked_at(code, op)) {
			brenvix_plan_for(code, &plans, op, BRENVIX_PLAN_NEW);
		}
	}
	if (plans) {
		if (brenvix_rewrite_code(code, plans, &walk.graveyard)) {
			for (zend_op *op = code->opcodes, *end = op + code->last; op < end; op++) {
				zend_vm_set_opcode_handler(op);
			}
			zend_hash_index_add_ptr(&walk.seen, static_cast<zend_ulong>(reinterpret_cast<uintptr_t>(code->opcodes)), code);
		}
		efree(plans);
	}
	brenvix_dynamic_functions(code, [&walk](zend_op_array *inner) { brenvix_adapt_compiled_code(walk, inner); });
}

void brenvix_adapt_compiled(zend_op_array *code, uint32_t functions, uint32_t classes)
{
	if (!brenvix_news_looked_at) {
		return;
	}
	brenvix_compiled_walk walk;
	zend_hash_init(&walk.seen, 8, nullptr, nullptr, 0);
	zend_hash_init(&walk.graveyard, 8, nullptr, nullptr, 0);

	if (code) {
		brenvix_adapt_compiled_code(walk, code);
	}
	for (uint32_t i = functions; i < CG(function_table)->nNumUsed; i++) {
		zval *slot = &CG(function_table)->arData[i].val;
		auto *function = Z_TYPE_P(slot) == IS_PTR ? static_cast<zend_function *>(Z_PTR_P(slot)) : nullptr;
		if (function && function->type == ZEND_USER_FUNCTION) {
			brenvix_adapt_compiled_code(walk, &function->op_array);
		}
	}
	for (uint32_t i = classes; i < CG(class_table)->nNumUsed; i++) {
		zval *slot = &CG(class_table)->arData[i].val;
		auto *ce = Z_TYPE_P(slot) == IS_PTR ? static_cast<zend_class_entry *>(Z_PTR_P(slot)) : nullptr;
		if (!ce || ce->type != ZEND_USER_CLASS) {
			continue;
		}
		zval *entry;
		ZEND_HASH_FOREACH_VAL(&ce->function_table, entry) {
			auto *method = static_cast<zend_function *>(Z_PTR_P(entry));
			if (method->type == ZEND_USER_FUNCTION) {
				brenvix_adapt_compiled_code(walk, &method->op_array);
			}
		} ZEND_HASH_FOREACH_END();
	}

	void *block;
	ZEND_HASH_FOREACH_PTR(&walk.graveyard, block) {
		efree(block);
	} ZEND_HASH_FOREACH_END();
	zend_hash_destroy(&walk.graveyard);
	zend_hash_destroy(&walk.seen);
}

/* --- opcache's code, run in place ------------------------------------------
 * A worker runs the very instructions opcache keeps (and the JIT's code for
 * them) where nothing in them depends on what the owner's compiler found in
 * the owner's tables, or on a function the worker has otherwise: every
 * reason the rewrite above has to change an instruction, or would have in
 * another worker, is a reason to copy. What is left is plain instructions,
 * the functions compiled into instructions that this worker has, and bound
 * calls of internal functions it has as the process does. */

/* Where this module is loaded, found at its start-up, before any worker */
static const void *brenvix_module_base;

/* Is address in this module's code? The stand-ins a worker puts in its
 * table in place of the process's functions (refused, environ) are. */
static bool brenvix_module_code(const void *address)
{
	Dl_info info;
	return !brenvix_module_base || (dladdr(address, &info) && info.dli_fbase == brenvix_module_base);
}

/* The internal function a bound call calls, as this worker has it: not
 * disabled, and not a stand-in of the module's */
static bool brenvix_internal_unchanged(const zend_op_array *code, const zend_op *init)
{
	zval *name = code->literals + brenvix_literal_index(code, init, init->op2);
	auto *function = static_cast<zend_function *>(zend_hash_find_ptr(EG(function_table), Z_STR_P(name)));

	if (!function || function->type != ZEND_INTERNAL_FUNCTION || brenvix_function_disabled(function)) {
		return false;
	}
	return !brenvix_module_code(reinterpret_cast<const void *>(function->internal_function.handler));
}

/* A function compiled into this instruction that this worker disabled */
static bool brenvix_special_disabled(const zend_op *op)
{
	brenvix_special_name names[3];
	brenvix_special_name outer;

	if (!brenvix_special_function(op, names, &outer)) {
		return false;
	}
	for (brenvix_special_name name : names) {
		if (name != BRENVIX_NO_NAME && brenvix_is_disabled(name)) {
			return true;
		}
	}
	return outer != BRENVIX_NO_NAME && brenvix_is_disabled(outer);
}

static bool brenvix_instruction_in_place(const zend_op_array *code, const zend_op *op)
{
	uint32_t args;

	if (brenvix_special_disabled(op)) {
		return false;
	}
	if (op->opcode == ZEND_RECV_INIT) {
		/* a default of constants or class constants is resolved as it runs */
		return Z_TYPE_P(code->literals + brenvix_literal_index(code, op, op->op2)) != IS_CONSTANT_AST;
	}
	if (brenvix_plain_opcode(op->opcode)) {
		return true;
	}
	switch (op->opcode) {
		/* Before 8.3 each thread has its own record of every internal
		 * function, and the JIT's code for a bound call holds the record of
		 * the thread that compiled it: a worker's, gone with the worker. */
		case ZEND_INIT_FCALL:
			return BRENVIX_FUNCTIONS_SHARED && brenvix_internal_unchanged(code, op);
		/* the sends and calls of those: the beginning of any other call
		 * copies */
		case ZEND_SEND_VAL:
		case ZEND_SEND_VAR:
		case ZEND_SEND_VAR_NO_REF:
		case ZEND_SEND_REF:
		case ZEND_DO_ICALL:
		case ZEND_DO_FCALL:
			return true;
		default:
			return BRENVIX_FRAMELESS_CALLS && brenvix_frameless_function(op, &args) && !brenvix_frameless_gone(op);
	}
}

bool brenvix_runs_in_place(const zend_op_array *code)
{
	if (!brenvix_code_persisted(code) || (code->fn_flags & BRENVIX_IN_PLACE_REFUSED_FLAGS)) {
		return false;
	}
	if (code->arg_info) {
		bool result = code->fn_flags & ZEND_ACC_HAS_RETURN_TYPE;
		const zend_arg_info *info = result ? code->arg_info - 1 : code->arg_info;
		uint32_t count = code->num_args + (result ? 1 : 0) + ((code->fn_flags & ZEND_ACC_VARIADIC) ? 1 : 0);
		for (uint32_t i = 0; i < count; i++) {
			if (brenvix_arg_named(&info[i])) {
				return false;
			}
		}
	}
	const zend_op *end = code->opcodes + code->last;
	for (const zend_op *op = code->opcodes; op < end; op++) {
		if (!brenvix_instruction_in_place(code, op)) {
			return false;
		}
	}
	return true;
}

#if ZEND_DEBUG
/* brenvix\debug\in_place_runs(): the jobs run in place in the process
 * so far. Debug builds alone, for the tests. */
static std::atomic<zend_long> brenvix_in_place_runs;

static ZEND_NAMED_FUNCTION(brenvix_debug_in_place_runs)
{
	if (zend_parse_parameters_none() == FAILURE) {
		return;
	}
	RETURN_LONG(brenvix_in_place_runs.load());
}

ZEND_BEGIN_ARG_INFO_EX(brenvix_debug_in_place_runs_arginfo, 0, 0, 0)
ZEND_END_ARG_INFO()

static const zend_function_entry brenvix_debug_functions[] = {
	ZEND_NS_NAMED_FE("brenvix\\debug", in_place_runs, brenvix_debug_in_place_runs, brenvix_debug_in_place_runs_arginfo)
	ZEND_FE_END
};
#endif

void brenvix_in_place_counted()
{
#if ZEND_DEBUG
	brenvix_in_place_runs++;
#endif
}

void brenvix_in_place_startup()
{
	Dl_info own;
	brenvix_module_base = dladdr(reinterpret_cast<const void *>(&brenvix_module_code), &own) ? own.dli_fbase : nullptr;
#if ZEND_DEBUG
	if (BRENVIX_IN_PLACE) {
		zend_register_functions(nullptr, brenvix_debug_functions, nullptr, MODULE_PERSISTENT);
	}
#endif
}
