# The Windows suite: the native end-to-end binary, dravik_e2e_tests, runs the
# end-to-end cases and the installation search against the cross-built
# dravik.exe under Wine, with dravik-plcsim running natively on loopback,
# all in one throwaway prefix (scripts/wine-env.sh), as an unprivileged user
# who may not ping, in a network namespace of its own
# (scripts/wine-no-ping.sh). Exit 77, a skip,
# when Wine, root or the namespace is missing; a failure when CI=true.
# Registered when DRAVIK_WINDOWS_EXE names dravik.exe; `make test` builds it
# and passes it. By hand, as root:
#   DRAVIK_EXE=build-win/dravik.exe sh scripts/wine-no-ping.sh build/dravik_e2e_tests \
#     --gtest_filter='EndToEndTest.*:WatchEndToEndTest.*:PluginEndToEndTest.*:FamilyEndToEndTest.*:StationEndToEndTest.*:StationWatchEndToEndTest.*:WindowsInstallationTest.*:WineWithoutPingTest.*'

set(DRAVIK_WINDOWS_EXE "" CACHE FILEPATH
    "dravik.exe to test under Wine (empty: no Windows tests)")

# Cases that run on both builds: natively, and under Wine here (the plugin
# as check_dravik.exe).
set(DRAVIK_BOTH_BUILDS_TESTS
    "EndToEndTest.*:WatchEndToEndTest.*:PluginEndToEndTest.*:FamilyEndToEndTest.*:StationEndToEndTest.*:StationWatchEndToEndTest.*")

# Cases that only run under Wine; the native run leaves them out.
set(DRAVIK_WINE_ONLY_TESTS "WindowsInstallationTest.*:WineWithoutPingTest.*")

if(DRAVIK_WINDOWS_EXE)
  add_test(NAME windows.wine_suite
           COMMAND sh "${PROJECT_SOURCE_DIR}/scripts/wine-no-ping.sh" "$<TARGET_FILE:dravik_e2e_tests>"
                   "--gtest_filter=${DRAVIK_BOTH_BUILDS_TESTS}:${DRAVIK_WINE_ONLY_TESTS}")
  set_tests_properties(windows.wine_suite PROPERTIES
                       ENVIRONMENT "DRAVIK_EXE=${DRAVIK_WINDOWS_EXE}"
                       SKIP_RETURN_CODE 77 TIMEOUT 600 LABELS e2e)
endif()
