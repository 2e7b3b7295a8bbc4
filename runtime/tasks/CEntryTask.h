// A task object of the task table that runs a plain entry function, for the
// tasks whose body is a function rather than a CTask subclass.
//
// StartEntryTask(name, entry, argument): when the task controller holds a
// row of that name, creates a task object (listed in the controller like
// every CTask, living for the process) with that row's priority, options
// and stack and starts it: 0 started, 1 not created (initialised), 2 not
// started. -1 when there is no task table or no such row: nothing is made,
// and the caller starts the task its own way.
#pragma once

namespace General {

using TEntryTaskFunction = void (*)(void* argument);
int StartEntryTask(const char* name, TEntryTaskFunction entry, void* argument);

}  // namespace General
