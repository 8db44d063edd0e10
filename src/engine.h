/* The engine's headers, read as system headers: their own code and
 * macros are not this project's to warn about. */
#ifndef BRENVIX_ENGINE_H
#define BRENVIX_ENGINE_H

#pragma GCC system_header

#ifdef HAVE_CONFIG_H
# include "config.h"
#endif

extern "C" {
#include "php.h"
#include "php_ini.h"
#include "php_main.h"
#include "SAPI.h"
#include "ext/standard/info.h"
#include "zend_closures.h"
#include "zend_exceptions.h"
#include "zend_interfaces.h"
#include "zend_smart_str.h"
#include "ext/standard/basic_functions.h"
#include "zend_extensions.h"
}

#endif
