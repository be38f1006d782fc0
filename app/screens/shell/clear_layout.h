#pragma once

class QLayout;

// Takes every item out of the layout, nested layouts included. Its widgets leave the screen now and are deleted at
// the next turn of the event loop: the click that asked for the redraw may still be delivered to one of them.
void clearLayout(QLayout* layout);
