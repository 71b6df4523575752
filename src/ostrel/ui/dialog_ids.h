// The numbers that dialogs.rc and the code share. They are macros, since the resource compiler knows nothing else.
#pragma once

#define IDD_PIN 101
#define IDB_BANNER 102

#define IDC_PROGRESS_TEXT 1002
#define IDC_PIN_FIELD 1007
#define IDC_PROMPT 1008
