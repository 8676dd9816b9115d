# Instrumentation of the asan and fuzz builds, in one place. Every target of ours is instrumented
# (through quarzel_options), so a fault inside a library is reported where it happens; the fuzz
# targets add libFuzzer's main (QUARZEL_FUZZER_FLAGS, used by fuzz/CMakeLists.txt).
set(QUARZEL_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
set(QUARZEL_FUZZER_FLAGS -fsanitize=fuzzer ${QUARZEL_SANITIZER_FLAGS})

if(QUARZEL_FUZZ)
  # Coverage feedback for libFuzzer in every library, without its main.
  target_compile_options(quarzel_options INTERFACE -fsanitize=fuzzer-no-link ${QUARZEL_SANITIZER_FLAGS})
  target_link_options(quarzel_options INTERFACE -fsanitize=fuzzer-no-link ${QUARZEL_SANITIZER_FLAGS})
elseif(QUARZEL_SANITIZE)
  target_compile_options(quarzel_options INTERFACE ${QUARZEL_SANITIZER_FLAGS})
  target_link_options(quarzel_options INTERFACE ${QUARZEL_SANITIZER_FLAGS})
endif()
