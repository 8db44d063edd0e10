#include "copy/copy.h"
#include "module/module.h"

#include <cstring>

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
 * is_array, count ...) is not called at all, so a worker that disabled the
 * function would still run it; there the instruction is replaced by the
 * module's own, which behaves as the call of the disabled function: its
 * operands freed, the engine's warning and a null result. The instructions
 * of calls stay the engine's: its clean-up after an exception finds a
 * call's beginning and arguments by their opcodes. */

/* the messages of a stand-in, in the bytes of its extended value: the
 * first message and name in bits 8 to 19, a second in bits 20 to 31 */
enum brenvix_code_message : uint32_t {
	BRENVIX_NO_MESSAGE,
	BRENVIX_MESSAGE_DISABLED,      /* <name>() has been disabled ... */
};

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

/* --- run time ------------------------------------------------------------- */

static void brenvix_operand_release(zend_execute_data *execute_data, zend_uchar type, znode_op node)
{
	if (type & (IS_TMP_VAR | IS_VAR)) {
		zval_ptr_dtor_nogc(EX_VAR(node.var));
	} else if (!BRENVIX_DISABLED_CALL_THROWS && type == IS_CV && Z_TYPE_P(EX_VAR(node.var)) == IS_UNDEF) {
		/* as the argument's send would have said; where the call throws,
		 * it does so before its arguments are sent */
		brenvix_undefined_variable(EX(func)->op_array.vars[EX_VAR_TO_NUM(node.var)]);
	}
}

static void brenvix_say(uint32_t message, uint32_t name)
{
	const char *text = BRENVIX_SPECIAL_NAME[name];

	if (message == BRENVIX_MESSAGE_DISABLED) {
		brenvix_disabled_call(text);
	}
}

/* Operands freed, the warnings of the functions, a null result */
static void brenvix_run_disabled(zend_execute_data *execute_data, const zend_op *opline)
{
	uint32_t code = opline->extended_value;

	brenvix_operand_release(execute_data, opline->op1_type, opline->op1);
	brenvix_operand_release(execute_data, opline->op2_type, opline->op2);
	if (opline->result_type & (IS_TMP_VAR | IS_VAR)) {
		ZVAL_NULL(EX_VAR(opline->result.var));
	}
	brenvix_say((code >> 8) & 0xf, (code >> 12) & 0xff);
	if (!EG(exception)) {
		brenvix_say((code >> 20) & 0xf, code >> 24);
	}
}

/* The argument a ZEND_CHECK_FUNC_ARG added before an argument's first
 * fetch marks the call for (7.3): its number, or for one passed by name
 * (8.0) the index of its name among the literals */
constexpr uint32_t BRENVIX_NOTE_NAMED = 1u << 31;

static int brenvix_code_handler(zend_execute_data *execute_data)
{
	const zend_op *opline = EX(opline);

	brenvix_run_disabled(execute_data, opline);
	/* a thrown exception has already moved the frame to its handler */
	if (!EG(exception)) {
		EX(opline) = opline + 1;
	}
	return ZEND_USER_OPCODE_CONTINUE;
}

/* call_user_func() and call_user_func_array() compile to a call of their
 * callable (ZEND_INIT_USER_CALL, then the arguments, then the call), so the
 * call instructions stay the engine's. Where the owner compiled one and the
 * worker disabled it, the call begins as a call of the disabled function
 * itself, which then warns and gives null with its arguments; everywhere
 * else the engine's instruction runs. */
static user_opcode_handler_t brenvix_user_call_previous;

/* The name of the function the instruction stands for, where the worker
 * disabled it; *function is that function, null where it is gone (8.0). */
static zend_string *brenvix_disabled_caller(zend_execute_data *execute_data, const zend_op *opline,
	zend_function **function)
{
	if (!BRENVIX_G(in_worker) || EX(func)->op_array.function_name != brenvix_entry_name
		|| opline->op1_type != IS_CONST) {
		return nullptr;
	}
	zval *name = brenvix_op1_literal(execute_data, opline);
	*function = static_cast<zend_function *>(zend_hash_find_ptr(EG(function_table), Z_STR_P(name)));
	return brenvix_function_disabled(*function) ? Z_STR_P(name) : nullptr;
}

static int brenvix_user_call_handler(zend_execute_data *execute_data)
{
	const zend_op *opline = EX(opline);
	zend_function *disabled = nullptr;
	zend_string *name = brenvix_disabled_caller(execute_data, opline, &disabled);

	if (!name) {
		return brenvix_user_call_previous ? brenvix_user_call_previous(execute_data) : ZEND_USER_OPCODE_DISPATCH;
	}
	brenvix_operand_release(execute_data, opline->op2_type, opline->op2);
	if (!disabled) {
		/* gone: the call throws before its arguments are sent, and the
		 * thrown exception has moved the frame to its handler */
		brenvix_disabled_call(ZSTR_VAL(name));
		return ZEND_USER_OPCODE_CONTINUE;
	}
	zend_execute_data *call = brenvix_push_call(disabled, opline->extended_value);
	call->prev_execute_data = EX(call);
	EX(call) = call;
	EX(opline) = opline + 1;
	return ZEND_USER_OPCODE_CONTINUE;
}

void brenvix_code_startup()
{
	zend_set_user_opcode_handler(BRENVIX_OPCODE, brenvix_code_handler);
	brenvix_user_call_previous = zend_get_user_opcode_handler(ZEND_INIT_USER_CALL);
	zend_set_user_opcode_handler(ZEND_INIT_USER_CALL, brenvix_user_call_handler);
}

void brenvix_code_shutdown()
{
	zend_set_user_opcode_handler(BRENVIX_OPCODE, nullptr);
	zend_set_user_opcode_handler(ZEND_INIT_USER_CALL, brenvix_user_call_previous);
}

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
		if (!*checks) {
			*checks = static_cast<uint32_t *>(ecalloc(copy->last, sizeof(uint32_t)));
		}
		(*checks)[first - copy->opcodes] = arg;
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
 * its names, or the function applied to its result): its stand-in. */
static void brenvix_stand_in(zend_op *op)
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
	uint32_t code;
	if (outer != BRENVIX_NO_NAME) {
		/* The engine makes the pair one instruction wherever the outer
		 * function is enabled, whatever the inner one: only the outer one
		 * disables it, and then the inner one warns first if it is off too. */
		if (!brenvix_is_disabled(outer)) {
			return;
		}
		/* where a disabled function's call throws, the outer call begins,
		 * and throws, before the inner one is called */
		disabled = BRENVIX_DISABLED_CALL_THROWS ? BRENVIX_NO_NAME : disabled;
		code = (BRENVIX_MESSAGE_DISABLED << 8) | (static_cast<uint32_t>(disabled != BRENVIX_NO_NAME ? disabled : outer) << 12);
		if (disabled != BRENVIX_NO_NAME) {
			code |= (BRENVIX_MESSAGE_DISABLED << 20) | (static_cast<uint32_t>(outer) << 24);
		}
	} else if (disabled != BRENVIX_NO_NAME) {
		code = (BRENVIX_MESSAGE_DISABLED << 8) | (static_cast<uint32_t>(disabled) << 12);
	} else {
		return;
	}
	op->extended_value = code;
	brenvix_set_opcode(op, BRENVIX_OPCODE);
}

static bool brenvix_is_internal(zend_op_array *copy, zend_op *init)
{
	zval *name = copy->literals + brenvix_literal_index(copy, init, init->op2);
	auto *function = static_cast<zend_function *>(zend_hash_find_ptr(EG(function_table), Z_STR_P(name)));

	return function && function->type == ZEND_INTERNAL_FUNCTION;
}

/* --- instructions added ------------------------------------------------- */

/* The instructions of a copy made anew where some become several: old
 * positions mapped to new ones, every jump, jump table, try/catch offset
 * and live range set for the new positions, constant operands for the new
 * literals. A jump to an instruction goes to the first one it became. */
enum brenvix_growth : uint8_t {
	BRENVIX_KEEP,
	BRENVIX_FRAMELESS_BY_NAME,   /* a frameless call, made a call by name */
	BRENVIX_ABSORBED,            /* the OP_DATA of one */
	BRENVIX_CHECK_BEFORE,        /* a ZEND_CHECK_FUNC_ARG, then the instruction */
};

struct brenvix_rewrite {
	zend_op_array old;           /* the copy as it was */
	const uint32_t *checks;      /* the argument of each check to add, or null */
	brenvix_growth *growth;      /* per old instruction */
	uint32_t *start;             /* the first new instruction of each old one */
	uint32_t *main;              /* the new instruction that is the old one */
	uint32_t last;               /* new instructions */
	uint32_t literals;           /* literals added */
	uint32_t slots;              /* cache slots added */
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

/* INIT_FCALL_BY_NAME, a send of each argument, DO_FCALL_BY_NAME: the
 * engine's call by name, as a plain request compiles a call of a function
 * it does not know */
static uint32_t brenvix_emit_by_name(brenvix_rewrite &rw, zend_op_array *copy, const zend_op *from, uint32_t at,
	uint32_t *literal)
{
	uint32_t args;
	const zend_function *function = brenvix_frameless_function(from, &args);
	zend_op *to = copy->opcodes + at;
	zval *name = copy->literals + *literal;

	memset(to, 0, sizeof(zend_op) * (args + 2));
	memset(name, 0, sizeof(zval) * 2);
	ZVAL_STR_COPY(&name[0], function->common.function_name);
	ZVAL_STR(&name[1], zend_string_tolower(function->common.function_name));
	to[0].opcode = ZEND_INIT_FCALL_BY_NAME;
	to[0].op1_type = IS_UNUSED;
	to[0].op2_type = IS_CONST;
	brenvix_set_literal(copy, &to[0], &to[0].op2, *literal);
	to[0].result_type = IS_UNUSED;
	to[0].extended_value = args;
	brenvix_call_cache_slot(&to[0], name, copy->cache_size + sizeof(void *) * rw.slots);
	*literal += 2;
	rw.slots++;
	for (uint32_t i = 1; i <= args; i++) {
		zend_op *send = &to[i];
		const zend_op *source = i == 3 ? from + 1 : from;
		znode_op node = i == 2 ? from->op2 : source->op1;
		zend_uchar type = i == 2 ? from->op2_type : source->op1_type;
		brenvix_move_operand(rw, source, node, type, copy, send, &send->op1, &send->op1_type);
		send->opcode = (type & (IS_CV | IS_VAR)) ? ZEND_SEND_VAR_EX : ZEND_SEND_VAL_EX;
		send->op2_type = IS_UNUSED;
		send->op2.num = i;
		/* the argument's slot in the callee's frame */
		send->result_type = IS_UNUSED;
		send->result.var = static_cast<uint32_t>(reinterpret_cast<zend_intptr_t>(ZEND_CALL_ARG(nullptr, i)));
	}
	zend_op *call = &to[args + 1];
	call->opcode = ZEND_DO_FCALL_BY_NAME;
	call->op1_type = call->op2_type = IS_UNUSED;
	call->result_type = from->result_type;
	call->result = from->result;
	for (uint32_t i = 0; i < args + 2; i++) {
		to[i].lineno = from->lineno;
	}
	return args + 2;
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
		uint32_t target = static_cast<uint32_t>(ZEND_OFFSET_TO_OPLINE_NUM(old, from, from->extended_value));
		to->extended_value = static_cast<uint32_t>(ZEND_OPLINE_NUM_TO_OFFSET(copy, to, rw.start[target]));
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
		uint32_t args;
		if (rw.checks && rw.checks[i]) {
			brenvix_plan(rw, copy, i, BRENVIX_CHECK_BEFORE);
			rw.last += 2;
			continue;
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

static void brenvix_rewrite_code(zend_op_array *copy, const uint32_t *checks)
{
	brenvix_rewrite rw = {};

	rw.checks = checks;
	if (!brenvix_plan_rewrite(rw, copy)) {
		return;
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
	copy->last = rw.last;

	uint32_t at = 0;
	uint32_t literal = rw.old.last_literal;
	for (uint32_t i = 0; i < rw.old.last; i++) {
		const zend_op *from = rw.old.opcodes + i;
		switch (rw.growth[i]) {
			case BRENVIX_KEEP:
				brenvix_emit_same(rw, copy, from, copy->opcodes + at);
				rw.start[i] = rw.main[i] = at++;
				break;
			case BRENVIX_CHECK_BEFORE:
				brenvix_emit_check(rw, copy, from, copy->opcodes + at, rw.checks[i]);
				brenvix_emit_same(rw, copy, from, copy->opcodes + at + 1);
				rw.start[i] = at;
				rw.main[i] = at + 1;
				at += 2;
				break;
			case BRENVIX_FRAMELESS_BY_NAME:
				rw.start[i] = at;
				at += brenvix_emit_by_name(rw, copy, from, at, &literal);
				rw.main[i] = at - 1;
				break;
			case BRENVIX_ABSORBED:
				rw.start[i] = rw.main[i] = at - 1;
				break;
		}
	}
	copy->last_literal = literal;
	for (uint32_t i = 0; i < rw.old.last; i++) {
		if (rw.growth[i] == BRENVIX_KEEP || rw.growth[i] == BRENVIX_CHECK_BEFORE) {
			brenvix_remap_jumps(rw, copy, i);
		}
	}
	brenvix_remap_ranges(rw, copy);
	copy->cache_size += static_cast<int>(sizeof(void *) * rw.slots);

	efree(rw.old.opcodes);
	if (!BRENVIX_LITERALS_IN_CODE && rw.old.literals) {
		efree(rw.old.literals);
	}
	efree(rw.growth);
	efree(rw.start);
	efree(rw.main);
}

void brenvix_adapt_code(zend_op_array *copy)
{
	zend_op *end = copy->opcodes + copy->last;
	bool disabled = brenvix_disabled_mask() != 0;

	/* Calls nest: each send belongs to the innermost call begun. Each entry
	 * says whether that call is made by name. */
	bool *by_name = nullptr;
	uint32_t depth = 0;
	/* the ZEND_CHECK_FUNC_ARG to add before each instruction, if any */
	uint32_t *checks = nullptr;

	for (zend_op *op = copy->opcodes; op < end; op++) {
		switch (op->opcode) {
			case ZEND_INIT_FCALL: {
				bool named = !brenvix_is_internal(copy, op);
				brenvix_forget_call_slot(copy->literals + brenvix_literal_index(copy, op, op->op2));
				if (named && !by_name) {
					/* calls nest no deeper than there are instructions */
					by_name = static_cast<bool *>(safe_emalloc(copy->last, sizeof(bool), 0));
					memset(by_name, 0, depth);
				}
				if (by_name) {
					by_name[depth] = named;
				}
				if (named) {
					brenvix_call_by_name(copy, op);
				}
				depth++;
				break;
			}
			case ZEND_INIT_FCALL_BY_NAME:
			case ZEND_INIT_NS_FCALL_BY_NAME:
			case ZEND_INIT_METHOD_CALL:
			case ZEND_INIT_STATIC_METHOD_CALL:
			case ZEND_INIT_DYNAMIC_CALL:
			case ZEND_INIT_USER_CALL:
			case ZEND_NEW:
				if (by_name) {
					by_name[depth] = false;
				}
				depth++;
				break;
			case ZEND_DO_ICALL:
			case ZEND_DO_UCALL:
				if (depth && by_name && by_name[depth - 1]) {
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
				if (depth && by_name && by_name[depth - 1]) {
					brenvix_send_by_name(copy, op, &checks);
				}
				break;
			default:
				if (brenvix_ends_call_unmade(op)) {
					depth -= depth ? 1 : 0;
				} else if (BRENVIX_FRAMELESS_CALLS && brenvix_is_frameless_branch(op)) {
					brenvix_frameless_branch(copy, op);
				} else if (disabled) {
					brenvix_stand_in(op);
				}
				break;
		}
	}
	if (by_name) {
		efree(by_name);
	}
	brenvix_rewrite_code(copy, checks);
	if (checks) {
		efree(checks);
	}
	end = copy->opcodes + copy->last;
	/* The VM's own handlers for every instruction: the source's may be
	 * ones the optimizer chose by the types the owner's callees return, or
	 * the JIT's counters and machine code made for the source alone. */
	for (zend_op *op = copy->opcodes; op < end; op++) {
		if (op->opcode != BRENVIX_OPCODE) {
			zend_vm_set_opcode_handler(op);
		}
	}
}
