// What the game calls to start, stop and inform the cross-promotion library.
#pragma once

namespace crossad {

// Starts the library for this application ("com.example.game"): queues the
// upload of earlier runs' usage log, opens this run's log and logs the start,
// and creates the site update service. Returns 1.
int Initialize(const char* applicationId);
// Logs the end, stops the update service and the worker thread, closes the log.
void Shutdown();
// The application gained or lost focus.
void Activate();
void Deactivate();
// Opens a mail to a friend, with the subject and body of the active site's
// configuration (the bundle's copy until a site is installed there); 0 when
// the system opened it, -1 otherwise.
int TellAFriend();

}  // namespace crossad
