// Linked into every program of the ThreadSanitizer build.
//
// GCC 12's ThreadSanitizer runtime takes every clone() for a fork: it runs its after-fork step in the child, which
// marks the process as forked and stops watching its synchronisation. Qt starts its programs with CLONE_VM|CLONE_VFORK,
// so that child shares the parent's memory and the mark lands on the parent: the thread that started a program then
// misses every lock and wait (reports of races that are not there) and the process dies at its next new thread. A
// child that shares our memory only prepares an exec: it goes to the C library's clone, unseen by the runtime.
#include <dlfcn.h>
#include <sched.h>

#include <cstdarg>

namespace {

using Clone = int (*)(int (*)(void*), void*, int, void*, ...);

Clone next() {
  static const auto f = reinterpret_cast<Clone>(::dlsym(RTLD_NEXT, "clone"));  // the runtime's
  return f;
}

Clone libc() {
  static const auto f = [] {
    void* h = ::dlopen("libc.so.6", RTLD_NOLOAD | RTLD_LAZY);
    return h ? reinterpret_cast<Clone>(::dlsym(h, "clone")) : nullptr;
  }();
  return f;
}

}  // namespace

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...) {
  va_list more;
  va_start(more, arg);
  void* parentTid = va_arg(more, void*);
  void* tls = va_arg(more, void*);
  void* childTid = va_arg(more, void*);
  va_end(more);
  const Clone real = (flags & CLONE_VM) != 0 && libc() ? libc() : next();
  return real(fn, stack, flags, arg, parentTid, tls, childTid);
}
