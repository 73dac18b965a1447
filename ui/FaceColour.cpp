// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/FaceColour.h"

#include <QApplication>

QColor FaceColour()
{
    return QColor(236, 233, 216);
}

namespace {
// One role: its colour when active (and inactive), and when disabled.
struct RoleColours
{
    QPalette::ColorRole role;
    QRgb normal;
    QRgb disabled;
};

// The light palette the window was made in; Window and Button are the face.
// The highlight is a darker blue than the style's, so that a chosen entry
// of the selector's list reads at 5 : 1 rather than 3.6 : 1.
constexpr RoleColours ROLES[] = {
    {QPalette::WindowText, 0xff000000, 0xffbebebe},
    {QPalette::Light, 0xffffffff, 0xffffffff},
    {QPalette::Midlight, 0xffcacaca, 0xffcacaca},
    {QPalette::Dark, 0xff9f9f9f, 0xffbebebe},
    {QPalette::Mid, 0xffb8b8b8, 0xffb8b8b8},
    {QPalette::Text, 0xff000000, 0xffbebebe},
    {QPalette::BrightText, 0xffffffff, 0xffffffff},
    {QPalette::ButtonText, 0xff000000, 0xffbebebe},
    {QPalette::Base, 0xffffffff, 0xffefefef},
    {QPalette::Shadow, 0xff767676, 0xffb1b1b1},
    {QPalette::Highlight, 0xff1f6fb2, 0xff919191},
    {QPalette::HighlightedText, 0xffffffff, 0xffffffff},
    {QPalette::Link, 0xff0000ff, 0xff0000ff},
    {QPalette::LinkVisited, 0xffff00ff, 0xffff00ff},
    {QPalette::AlternateBase, 0xfff7f7f7, 0xfff7f7f7},
    {QPalette::NoRole, 0xff000000, 0xff000000},
    {QPalette::ToolTipBase, 0xffffffdc, 0xffffffdc},
    {QPalette::ToolTipText, 0xff000000, 0xff000000},
    {QPalette::PlaceholderText, 0x80000000, 0x80000000},
};
} // namespace

QPalette FacePalette()
{
    QPalette palette;
    for (const RoleColours &r : ROLES) {
        palette.setColor(QPalette::Active, r.role, QColor::fromRgba(r.normal));
        palette.setColor(QPalette::Inactive, r.role, QColor::fromRgba(r.normal));
        palette.setColor(QPalette::Disabled, r.role, QColor::fromRgba(r.disabled));
    }
    palette.setColor(QPalette::Window, FaceColour());
    palette.setColor(QPalette::Button, FaceColour());
    return palette;
}

void InstallFaceColour()
{
    QApplication::setPalette(FacePalette());
}
