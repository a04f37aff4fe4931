// Sanitizer settings of the tests that run the exchange against a real TLS server. GLib, libsoup,
// GIO's TLS module and GnuTLS are not instrumented; the bind logic's own concurrency and memory
// are checked with a fake transport (whatsapp_bind_test), without these.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
// The ordering their own locks give the TLS handshake thread is invisible, so their work, and
// the callbacks they run, look like races.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libglib-2.0.so.0\n"
         "race:libgobject-2.0.so.0\n"
         "race:libgio-2.0.so.0\n"
         "race:libsoup-3.0.so.0\n"
         "race:libgiognutls.so\n"
         "race:libgnutls.so.30\n"
         "mutex:libgiognutls.so\n";
}
#endif
#if __has_feature(address_sanitizer)
// The leak check scans every thread's dynamic TLS, and fails on that of the threads GLib keeps
// for the TLS module; what those threads hold lives until exit by design.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif
#endif
