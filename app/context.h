// What every command action of pomly receives: the flags and arguments of the
// command line and the request's logging context.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cli/app.h"
#include "internal/log/context.h"

namespace pomly::app {

class Context {
 public:
  // cli must outlive the context.
  explicit Context(cli::Context& cli) : cli_(&cli) {}

  // Flag values by name: the command's own flag of that name (given or
  // default), else the global flag, else the type's zero value.
  [[nodiscard]] std::string Text(std::string_view name) const { return cli_->Text(name); }
  [[nodiscard]] bool Switch(std::string_view name) const { return cli_->Switch(name); }
  [[nodiscard]] uint64_t Number(std::string_view name) const { return cli_->Number(name); }
  [[nodiscard]] bool IsSet(std::string_view name) const { return cli_->IsSet(name); }

  // The positional arguments after the command's flags.
  [[nodiscard]] const std::vector<std::string>& Args() const { return cli_->Args(); }

  // The environment as the run sees it (tests inject their own).
  [[nodiscard]] std::optional<std::string> Getenv(std::string_view name) const {
    return cli_->Getenv(name);
  }

  // Standard input, or what a test put in its place: every prompt reads here.
  [[nodiscard]] ui::LineReader& Input() const { return cli_->Input(); }

  [[nodiscard]] cli::Context& cli() const { return *cli_; }

  // The request's logging context. It starts without values: actions derive
  // their own with log::With (adding "timer_key", "session_key"), which leaves
  // this one empty, so records written with it carry no context attributes.
  log::Context log;

 private:
  cli::Context* cli_;
};

}  // namespace pomly::app
