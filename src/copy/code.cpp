#include "copy/copy.h"

/* Instructions of a function copy that the owner's compiler resolved
 * against the owner's tables, made to resolve in the worker instead. */
void brenvix_adapt_code(zend_op_array *copy)
{
	(void) copy;
}
