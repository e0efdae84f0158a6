// Preloaded by scripts/sanitize.sh: libraries stay loaded until the process
// ends. LeakSanitizer checks at exit; a library unloaded before then can no
// longer be named in a report (its frames read "<unknown module>", which no
// suppression can match), and the blocks it still pointed to from its own
// data look lost.
extern "C" int dlclose(void*) { return 0; }
