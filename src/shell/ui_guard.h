#pragma once
#include <functional>

class Prompter;

// Every user action runs behind this guard: an unexpected failure (a database or file error)
// shows an error box with its text and ends that action; the program keeps running.
void set_guard_prompter(Prompter* prompter);
Prompter* guard_prompter();
void run_guarded(const std::function<void()>& action);
