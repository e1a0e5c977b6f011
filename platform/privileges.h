#pragma once

// The administrator test: *isAdmin is true when the effective user is root. Returns true
// when the test could be made.
bool isUserAdmin(bool *isAdmin);

// Linux has no debug privilege to switch on; true when the process may act on every
// process anyway (root).
bool enableDebugPrivilege();

// True when pkexec is installed, so a start can ask for root rights.
bool isElevationAvailable();
