# Sanitizer and fuzzing builds (clang only), kept in a build folder of their own (build-asan).
#   LUMO_SANITIZE  AddressSanitizer + UndefinedBehaviorSanitizer over all our code
#   LUMO_FUZZ      also the libFuzzer targets under fuzz/ (implies LUMO_SANITIZE)
option(LUMO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer (clang)" OFF)
option(LUMO_FUZZ "Build the libFuzzer targets under fuzz/ (clang, implies LUMO_SANITIZE)" OFF)

if(LUMO_FUZZ)
  set(LUMO_SANITIZE ON)
endif()

if(LUMO_SANITIZE)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "LUMO_SANITIZE and LUMO_FUZZ need clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # -O1 keeps stack traces exact and compiles faster; line tables are enough for symbolised reports.
  # Every finding stops the program, so a test or a fuzz run cannot pass over one.
  add_compile_options(-O1 -gline-tables-only -fno-omit-frame-pointer
                      -fsanitize=address,undefined -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
  if(LUMO_FUZZ)
    # Coverage for libFuzzer in every library; only the fuzz targets link the fuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
endif()
