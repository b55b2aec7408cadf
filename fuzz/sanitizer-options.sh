# The sanitizer options of a fuzzing run, sourced by scripts/fuzz and bench/fuzz/exec-rate.
# Under fuzzing most of the work is the allocator's, not the parsers': by default every malloc
# fills up to 4 KiB with a pattern and records a 30-frame stack, every free another. A fuzzing
# run needs neither: a crash it finds is kept as an artifact and reproduced by hand without these
# options (build-fuzz/<target>_fuzz <artifact>), with the full stacks. Leaks are still found, once,
# when a run ends (detect_leaks here; libFuzzer's per-input leak search is off by -detect_leaks=0).
# Options given in the environment come after these and win.
fuzz_asan_options="malloc_fill_byte=0:max_malloc_fill_size=0:malloc_context_size=0:fast_unwind_on_malloc=1:detect_leaks=1"
export ASAN_OPTIONS="$fuzz_asan_options${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
fuzz_flags=(-detect_leaks=0)
