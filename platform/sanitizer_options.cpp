// Options of the address and leak sanitizers for every program of the
// sanitized build; the environment's ASAN_OPTIONS still come first. Built
// into both program entries (the platform's and the tests'), never into one
// program twice.
#if defined(AL_SANITIZE)

// The leak checker of this toolchain takes a thread's dynamic TLS block that
// starts 16 bytes into a page for one of an older C library and reads its
// size from the bytes before it. The C library allocates those blocks with
// malloc now, so a heap block that happens to sit there makes the check read
// garbage and crash at exit. Not following the C library's TLS calls loses
// nothing: the blocks are reachable from the thread's own vector.
extern "C" const char* __asan_default_options() {
  return "intercept_tls_get_addr=0";
}

#endif
