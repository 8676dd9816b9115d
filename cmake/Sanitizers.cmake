# Instrumentation of the asan and fuzz builds, in one place. Every target is instrumented, so a
# fault inside a library is reported where it happens; the fuzz targets add libFuzzer's main
# (QUARZEL_FUZZER_FLAGS, used by fuzz/CMakeLists.txt).
set(QUARZEL_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
set(QUARZEL_FUZZER_FLAGS -fsanitize=fuzzer ${QUARZEL_SANITIZER_FLAGS})

if(QUARZEL_FUZZ)
  # Coverage feedback for libFuzzer in every library, without its main.
  add_compile_options(-fsanitize=fuzzer-no-link ${QUARZEL_SANITIZER_FLAGS})
  add_link_options(-fsanitize=fuzzer-no-link ${QUARZEL_SANITIZER_FLAGS})
elseif(QUARZEL_SANITIZE)
  add_compile_options(${QUARZEL_SANITIZER_FLAGS})
  add_link_options(${QUARZEL_SANITIZER_FLAGS})
endif()
