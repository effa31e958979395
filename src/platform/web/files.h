// The program's folder in the browser: /game, an in-memory folder filled
// from the browser's storage (IndexedDB) at the start. The platform's file
// code runs over it unchanged; making a file durable (fsync) stores it in
// the browser, and the folder's lock is a lock of the browser's, shared by
// every tab of the site (see files.cpp).
#pragma once

namespace tq {

// Makes /game and fills it from the browser's storage (suspends the game
// until that is read).
void start_web_folder();

}  // namespace tq
