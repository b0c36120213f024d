#pragma once

// The application's one progress controller; it has no window yet.

class CProgressHandler {
public:
    CProgressHandler();
    virtual ~CProgressHandler();
};
