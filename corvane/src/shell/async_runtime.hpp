#pragma once
// The command handler's asynchronous runtime: a small pool of task threads
// that read a background command's arguments and serialize and send its
// answer, and a growable pool of blocking threads that run the work itself.
// Both pools live for the whole process.

#include <functional>
#include <memory>
#include <string>

#include "corvane/shell/command_request.hpp"
#include "trovine/result.hpp"

namespace corvane::shell {

// The single answer of one request: the first resolve or reject goes through,
// later ones are dropped; dropped unanswered, it rejects with
// "background task failed: ..." so that no request is left pending.
class Answer {
 public:
  explicit Answer(std::unique_ptr<ReplyChannel> reply);
  ~Answer();
  Answer(const Answer&) = delete;
  Answer& operator=(const Answer&) = delete;
  void resolve(std::string json_text);
  void reject(CommandError error);
  bool answered() const;

 private:
  std::unique_ptr<ReplyChannel> take();
  mutable std::mutex mutex_;
  std::unique_ptr<ReplyChannel> reply_;
};

// A finished job's result, turned into JSON text on the task side.
using Serializer = std::function<std::string()>;
using WorkResult = trovine::Result<Serializer, CommandError>;
// The work of one command, owning its arguments; runs on a blocking thread.
using BlockingWork = std::function<WorkResult()>;
// Reads the arguments on the task side: the work, or the argument error.
using TaskStart = std::function<trovine::Result<BlockingWork, CommandError>()>;

// Runs one background command: `start` on a task thread, its work on a
// blocking thread, then the serializer back on a task thread, and answers.
// A job that throws answers "background task failed: {}"; a job that can't
// be started answers the same way. Returns at once.
void run_background(std::unique_ptr<ReplyChannel> reply, TaskStart start);

// A failed job: an internal error "background task failed: " + description.
CommandError background_failure(const std::string& description);

}  // namespace corvane::shell
