#pragma once
// The coroutine types under their standard names. Some standard libraries (the one the
// browser build compiles against) still ship them only as a technical specification in
// <experimental/coroutine>; the language feature is the same.
#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif
