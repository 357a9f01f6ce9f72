// SPDX-License-Identifier: LGPL-2.1-or-later
#include "cli/interrupt_watch.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <iostream>

namespace torvel::cli {
namespace {

constexpr std::array<int, 2> kWatched{SIGINT, SIGTERM};

int pipeEnds[2] = {-1, -1};
struct sigaction previous[kWatched.size()];

// Async-signal-safe: one byte, the signal's number; a full pipe drops it (enough are queued).
void Note(int signal) {
  int saved = errno;
  auto byte = static_cast<std::uint8_t>(signal);
  [[maybe_unused]] ssize_t written = write(pipeEnds[1], &byte, 1);
  errno = saved;
}

sigset_t WatchedSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kWatched) sigaddset(&set, signal);
  return set;
}

}  // namespace

InterruptWatch::InterruptWatch() {
  if (pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC) != 0) return;  // then the signals end the process as before
  struct sigaction action = {};
  action.sa_handler = Note;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kWatched.size(); ++i) sigaction(kWatched[i], &action, &previous[i]);
}

InterruptWatch::~InterruptWatch() {
  if (pipeEnds[0] < 0) return;
  for (std::size_t i = 0; i < kWatched.size(); ++i) sigaction(kWatched[i], &previous[i], nullptr);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  pipeEnds[0] = pipeEnds[1] = -1;
}

bool InterruptWatch::StartShielded(const std::function<bool()>& start) {
  sigset_t watched = WatchedSet(), before;
  pthread_sigmask(SIG_BLOCK, &watched, &before);
  bool started = start();
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

std::vector<int> InterruptWatch::Take() {
  std::vector<int> arrived;
  if (pipeEnds[0] < 0) return arrived;
  std::uint8_t byte = 0;
  while (read(pipeEnds[0], &byte, 1) == 1) arrived.push_back(byte);
  return arrived;
}

int WatchJob(DeviceJob& job, InterruptWatch& interrupts, Clock& clock, std::chrono::milliseconds interval,
             const std::function<void()>& show, const std::function<void(int signal, bool again)>& onInterrupt) {
  int first = 0;
  while (!job.Finished()) {
    show();
    clock.Sleep(interval);
    for (int signal : interrupts.Take()) {
      if (first == 0) job.Interrupt();
      onInterrupt(signal, first != 0);
      if (first == 0) first = signal;
    }
  }
  if (std::vector<int> late = interrupts.Take(); first == 0 && !late.empty()) first = late.front();
  return first;
}

void PrintStoppingNotice() {
  std::cerr << "torvelctl: stopping at the next safe step to leave the card in a known state (interrupt again to stop "
               "at once)\n"
            << std::flush;
}

}  // namespace torvel::cli
