#pragma once

// Messages between the client's own top-level windows (posted or sent through the
// message layer to the process-wide handles).
namespace LMWindowMessage {
enum : unsigned {
    ShowRegister = 2024,   // registration window: take the tray icon, show and raise
    ShowLogin = 2025,      // login window: take the tray icon, show and raise
    ShowHall = 2026,       // hall: take the tray icon; wParam -> LMUserInfo signs in first
    ShowSetting = 2027,    // settings window: load the current user's options and show
    QuitHall = 1744,       // hall: close and quit
    OpenSmallGame = 1747,  // hall: open the game of the LMSmallInfo at wParam
    CloseAllGames = 1824,  // hall: close every game tab before the process ends
};
}
