# Registers a GoogleTest executable's cases with CTest. Discovery runs at test time and,
# in the cross build, under Wine, whose first start in a busy machine can take seconds.
function(nalo_discover_tests target)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 ${ARGN})
endfunction()
