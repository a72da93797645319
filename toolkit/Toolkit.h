// The whole toolkit: include this in an editor.
#pragma once

#include "toolkit/AEffGUIEditor.h"
#include "toolkit/CBitmap.h"
#include "toolkit/CControl.h"
#include "toolkit/CDrawContext.h"
#include "toolkit/COptionMenu.h"
#include "toolkit/CView.h"
#include "toolkit/Controls.h"
#include "toolkit/Geometry.h"
