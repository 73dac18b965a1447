#pragma once

#include <QPushButton>

// The push button of the whole program.
class MyButton : public QPushButton
{
    Q_OBJECT

public:
    explicit MyButton(QWidget *parent = nullptr);
    ~MyButton() override;
};
