#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "internal/errors/error.h"
#include "internal/platform/process/process.h"

extern char** environ;

namespace pomly::process {

namespace {

constexpr const char* kNullDevice = "/dev/null";

Error startError(const std::string& program, int err) {
  return Errorf(err == ENOENT ? Code::kNotFound : Code::kIo, "unable to start {:?}: {}", program,
                std::strerror(err));
}

// Owns the spawn attribute objects so that every exit path destroys them.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Returns 0 or an errno value.
  int Prepare(Stdio stdio) {
    int err = 0;
    if (stdio == Stdio::kNull) {
      if ((err = posix_spawn_file_actions_addopen(&actions_, 0, kNullDevice, O_RDONLY, 0)) ||
          (err = posix_spawn_file_actions_addopen(&actions_, 1, kNullDevice, O_WRONLY, 0)) ||
          (err = posix_spawn_file_actions_addopen(&actions_, 2, kNullDevice, O_WRONLY, 0))) {
        return err;
      }
    }
    // Descriptors this process holds (the database file and its lock among
    // them) must not live on in a child that may outlast us.
    if ((err = posix_spawn_file_actions_addclosefrom_np(&actions_, 3))) return err;

    // The timer blocks the interrupt and terminate signals in all of its
    // threads and takes them on one thread; a child must not inherit that
    // mask, or Ctrl-C would not reach an editor or a long session command.
    sigset_t empty;
    sigset_t all;
    sigemptyset(&empty);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    if ((err = posix_spawnattr_setsigmask(&attr_, &empty)) ||
        (err = posix_spawnattr_setsigdefault(&attr_, &all)) ||
        (err = posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF))) {
      return err;
    }
    return 0;
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

// This process's environment with the variables of extra set: entries of the
// same names are left out and extra's appended. The texts live in storage.
std::vector<char*> childEnvironment(const ExtraEnv& extra, std::vector<std::string>& storage) {
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [key, value] : extra) replaced = replaced || name == key;
    if (!replaced) env.push_back(*e);
  }
  storage.reserve(extra.size());
  for (const auto& [key, value] : extra) storage.push_back(key + "=" + value);
  for (std::string& s : storage) env.push_back(s.data());
  env.push_back(nullptr);
  return env;
}

}  // namespace

void Run(const std::string& program, const std::vector<std::string>& args, Stdio stdio,
         const ExtraEnv& extra) {
  if (program.empty()) throw startError(program, ENOENT);

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  SpawnSetup setup;
  if (int err = setup.Prepare(stdio)) throw startError(program, err);

  std::vector<std::string> env_storage;
  std::vector<char*> env =
      extra.empty() ? std::vector<char*>() : childEnvironment(extra, env_storage);

  pid_t pid = 0;
  // glibc reports a failed exec (a missing program included) as the result
  // of posix_spawnp itself, so no child is left to reap in that case.
  if (int err = posix_spawnp(&pid, program.c_str(), setup.actions(), setup.attr(), argv.data(),
                             extra.empty() ? environ : env.data())) {
    throw startError(program, err);
  }

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      throw Errorf(Code::kIo, "waiting for {:?}: {}", program, std::strerror(errno));
    }
  }
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) != 0) throw Errorf("exit status {}", WEXITSTATUS(status));
    return;
  }
  if (WIFSIGNALED(status)) throw Errorf("signal: {}", strsignal(WTERMSIG(status)));
  throw Errorf("unexpected wait status {}", status);
}

}  // namespace pomly::process
