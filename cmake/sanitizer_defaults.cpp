// Settings of AddressSanitizer and LeakSanitizer for sanitized builds (VELLORA_SANITIZE), which the
// sanitizer runtime reads at start. Only system libraries are listed here: a leak in our own code is
// always reported.

extern "C" {

// Each line names a library whose memory is still held at exit by design or by a fault of its own,
// none of it reachable from our code:
// - fontconfig: its configuration and font cache, loaded once per process by GTK and WebKit and
//   never freed (FcFini is not called by GTK);
// - JavaScriptCore: the shared heap and its threads' data, kept until the process ends;
// - SDL2: the joystick and hint lists that SDL_Quit leaves behind;
// - libdbus: the connection data of the accessibility bus that GTK opens.
const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libjavascriptcoregtk-4.1.so\n"
         "leak:libSDL2-2.0.so\n"
         "leak:libdbus-1.so\n";
}

// A stack trace with each UndefinedBehaviorSanitizer report.
const char* __ubsan_default_options() { return "print_stacktrace=1"; }

}  // extern "C"
