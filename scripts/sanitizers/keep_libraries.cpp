// Preloaded by scripts/sanitize.sh and scripts/sanitize_threads.sh: libraries
// stay loaded until the process ends. ThreadSanitizer ends a process that
// unloads a library its suppressions name (tsan.supp). LeakSanitizer checks at exit; a library unloaded before then can no
// longer be named in a report (its frames read "<unknown module>", which no
// suppression can match), and the blocks it still pointed to from its own
// data look lost.
extern "C" int dlclose(void*) { return 0; }
