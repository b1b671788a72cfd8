// The programs the tests start, built beside them, and the script that runs
// one with a root file of its own: their paths, given by CMake to the
// dravik_testing_programs library.
#ifndef DRAVIK_TESTING_PROGRAMS_H_
#define DRAVIK_TESTING_PROGRAMS_H_

#if !defined(DRAVIK_BINARY) || !defined(DRAVIK_PLCSIM_BINARY) || \
    !defined(DRAVIK_HOSTILE_BINARY) ||                           \
    !defined(DRAVIK_WIRE_RECORDER_BINARY) || !defined(DRAVIK_ROOT_FILE_SCRIPT)
#error "link dravik_testing_programs: it names the built programs"
#endif

namespace dravik {

inline constexpr char kSensorProgram[] = DRAVIK_BINARY;
inline constexpr char kPlcSimProgram[] = DRAVIK_PLCSIM_BINARY;
inline constexpr char kHostilePlcProgram[] = DRAVIK_HOSTILE_BINARY;
inline constexpr char kWireRecorderProgram[] = DRAVIK_WIRE_RECORDER_BINARY;
// The shell script that runs a program with a root file of the test's own
// (end_to_end/run_with_root_file.sh).
inline constexpr char kRootFileScript[] = DRAVIK_ROOT_FILE_SCRIPT;

}  // namespace dravik

#endif  // DRAVIK_TESTING_PROGRAMS_H_
