// The five calibration procedures: members of the main window, which owns
// the port and the low-point flags.
#include "app/CQelvoDlg.h"

// Placeholders until the procedures land.
void CQelvoDlg::OnCalFlow() {}
void CQelvoDlg::OnCalOxygen() {}
void CQelvoDlg::OnZeroOxygen() {}
void CQelvoDlg::OnCalTemperature() {}
void CQelvoDlg::OnCalPressure() {}
