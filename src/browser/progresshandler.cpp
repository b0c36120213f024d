/*
 * Defaulted constructor and virtual destructor, defined out of line; no state.
 */
#include "progresshandler.h"

CProgressHandler::CProgressHandler() = default;

CProgressHandler::~CProgressHandler() = default;
