dnl brenvix: run closures in worker threads of a thread-safe engine.

PHP_ARG_ENABLE([brenvix],
  [whether to enable brenvix],
  [AS_HELP_STRING([--enable-brenvix], [Enable brenvix (needs a thread-safe engine)])],
  [no])

if test "$PHP_BRENVIX" != "no"; then
  dnl Only the engines the test hosts cover: PHP 7.1, 7.4, 8.2 and 8.4;
  dnl another 7.1 to 8.4 engine on request.
  PHP_ARG_ENABLE([brenvix-untested-engine],
    [whether to build brenvix on an engine no test covers],
    [AS_HELP_STRING([--enable-brenvix-untested-engine],
      [Build brenvix on a PHP 7.1 to 8.4 engine other than 7.1, 7.4, 8.2 and 8.4])],
    [no], [no])
  AC_MSG_CHECKING([for an engine brenvix is tested on])
  if test -n "$PHP_CONFIG"; then
    brenvix_vernum=`$PHP_CONFIG --vernum 2>/dev/null`
    brenvix_version=`$PHP_CONFIG --version 2>/dev/null`
  else
    brenvix_vernum=$PHP_VERSION_ID
    brenvix_version=$PHP_VERSION
  fi
  case "$brenvix_vernum" in
    701[[0-9]][[0-9]]|704[[0-9]][[0-9]]|802[[0-9]][[0-9]]|804[[0-9]][[0-9]])
      AC_MSG_RESULT([yes, $brenvix_version]) ;;
    70[[1-4]][[0-9]][[0-9]]|80[[0-4]][[0-9]][[0-9]])
      AC_MSG_RESULT([no, $brenvix_version])
      if test "$PHP_BRENVIX_UNTESTED_ENGINE" = "no"; then
        AC_MSG_ERROR([brenvix is tested on PHP 7.1, 7.4, 8.2 and 8.4 only, not on PHP $brenvix_version (--enable-brenvix-untested-engine builds it anyway)])
      fi
      AC_MSG_WARN([building brenvix on PHP $brenvix_version, which no test covers]) ;;
    *)
      AC_MSG_RESULT([no])
      AC_MSG_ERROR([brenvix is tested on PHP 7.1, 7.4, 8.2 and 8.4 only, not on PHP ${brenvix_version:-of unknown version}]) ;;
  esac

  PHP_REQUIRE_CXX()
  PHP_ADD_LIBRARY(stdc++, 1, BRENVIX_SHARED_LIBADD)
  dnl timer_create(), in librt before glibc 2.34
  PHP_ADD_LIBRARY(rt, 1, BRENVIX_SHARED_LIBADD)
  PHP_SUBST(BRENVIX_SHARED_LIBADD)

  BRENVIX_SOURCES="
    src/module/module.cpp
    src/gate/gate.cpp
    src/runtime/runtime.cpp
    src/runtime/future.cpp
    src/pool/pool.cpp
    src/submit/submit.cpp
    src/worker/worker.cpp
    src/worker/configure.cpp
    src/worker/job.cpp
    src/worker/refuse.cpp
    src/output/output.cpp
    src/failure/failure.cpp
    src/worker/process.cpp
    src/worker/environ.cpp
    src/copy/value.cpp
    src/copy/function.cpp
    src/copy/code.cpp
    src/held/held.cpp
    src/channel/channel.cpp
    src/output/spool.cpp
  "
  BRENVIX_CXXFLAGS="-std=c++17 -Wall -Wextra -fvisibility=hidden -fno-exceptions -fno-rtti -DZEND_ENABLE_STATIC_TSRMLS_CACHE=1 -I@ext_srcdir@/src"

  PHP_NEW_EXTENSION(brenvix, $BRENVIX_SOURCES, $ext_shared, , $BRENVIX_CXXFLAGS, cxx)
  for dir in module gate runtime pool submit worker copy output failure held channel; do
    PHP_ADD_BUILD_DIR($ext_builddir/src/$dir, 1)
  done
fi
