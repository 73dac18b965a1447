// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Maps the window's face names onto the free faces that stand in for them
// ("宋体", "隶书" and "Times New Roman"); fontconfig knows only the last.
void InstallFontSubstitutes();
