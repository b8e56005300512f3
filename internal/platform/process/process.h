// Starting other programs: the session command after each timer session and
// the settings editor. A program is run directly, never through a shell, and
// the caller waits for it to end.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace pomly::process {

// Where the child's standard input, output and error go.
enum class Stdio {
  kInherit,  // this process's own streams (an editor needs the terminal)
  kNull,     // all three on the null device: nothing reaches the terminal
};

// Variables added to a child's environment, each replacing one of the same
// name that this process has: how the timer tells the session commands what
// happened.
using ExtraEnv = std::vector<std::pair<std::string, std::string>>;

// Runs program with args (not including the program name itself) and waits
// until it ends. A name without a path separator is looked up in the
// executable search path; the child gets this process's environment (with
// the variables of extra set in it) and current directory, the default disposition of every signal
// and an empty signal mask, and no open descriptor other than its three standard streams. Throws
// pomly::Error:
//   - "unable to start \"<program>\": <system text>" when it cannot be started
//     (Code::kNotFound for a program that does not exist, else Code::kIo);
//   - "exit status N" when it exits with a status other than 0;
//   - "signal: <signal name>" when a signal ends it.
void Run(const std::string& program, const std::vector<std::string>& args, Stdio stdio,
         const ExtraEnv& extra = {});

// The seam for code that runs programs, so that tests can record the calls
// instead of starting anything.
class Runner {
 public:
  virtual ~Runner() = default;
  // Same contract as process::Run.
  virtual void Run(const std::string& program, const std::vector<std::string>& args, Stdio stdio,
                   const ExtraEnv& extra) = 0;
};

// A Runner that starts real programs with process::Run.
class SystemRunner final : public Runner {
 public:
  void Run(const std::string& program, const std::vector<std::string>& args, Stdio stdio,
           const ExtraEnv& extra) override {
    process::Run(program, args, stdio, extra);
  }
};

}  // namespace pomly::process
