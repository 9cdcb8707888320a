/*
 * Gives the task-posting interface's virtual destructor its one out-of-line definition.
 */
#include "bridge/main_thread.h"

MainThreadPoster::~MainThreadPoster() = default;
