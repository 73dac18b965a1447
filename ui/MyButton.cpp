#include "ui/MyButton.h"

MyButton::MyButton(QWidget *parent)
    : QPushButton(parent)
{
}

MyButton::~MyButton() = default;
