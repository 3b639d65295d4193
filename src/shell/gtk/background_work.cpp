/*
 * Runs work off the main loop: the callbacks go into a heap Job that the GTask owns as task data,
 * the worker thread runs work, and returning on the task runs done in the caller's main context
 * before the Job is freed.
 */
#include "shell/gtk/background_work.hpp"

#include <gio/gio.h>

#include <memory>

namespace vellora::shell {
namespace {

struct Job {
  std::function<void()> work;
  std::function<void()> done;
};

}  // namespace

void run_in_background(std::function<void()> work, std::function<void()> done) {
  auto job = std::make_unique<Job>(Job{std::move(work), std::move(done)});
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) { static_cast<Job*>(g_task_get_task_data(G_TASK(result)))->done(); },
      nullptr);
  g_task_set_task_data(task, job.release(), [](gpointer data) { delete static_cast<Job*>(data); });
  g_task_run_in_thread(task, [](GTask* task, gpointer, gpointer data, GCancellable*) {
    static_cast<Job*>(data)->work();
    g_task_return_boolean(task, TRUE);
  });
  // The running task keeps its own reference until done has run.
  g_object_unref(task);
}

}  // namespace vellora::shell
