// A bare UI for widget tests: a 540 x 960 screen under a 1080 x 1920 canvas (scale 0.5), an event
// system, frames of 1/60 s, and helpers that place boxes and tap them.
#pragma once

#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

class UIWidgetTest : public ::testing::Test {
protected:
    UIWidgetTest() {
        engine::Screen::SetSize(540, 960);
        canvasNode = engine::Node::CreateWith<engine::RectTransform>("Canvas");
        canvasNode->AddComponent<engine::Canvas>();
        canvasNode->AddComponent<engine::CanvasScaler>();
        engine::Canvas::ForceUpdateCanvases();
        events = engine::Node::Create("EventSystem")->AddComponent<engine::EventSystem>();
    }
    ~UIWidgetTest() override { engine::Time::SetTimeScale(1); }

    static engine::RectTransform& R(engine::Node* n) { return static_cast<engine::RectTransform&>(n->GetTransform()); }
    engine::Node* Box(const char* name, engine::Node* parent, engine::Vector2 pos, engine::Vector2 size) {
        engine::Node* n = engine::Node::CreateWith<engine::RectTransform>(name, parent ? parent : canvasNode);
        R(n).SetSizeDelta(size);
        R(n).SetAnchoredPosition(pos);
        return n;
    }
    // A canvas point (centre origin, reference units) in screen pixels.
    static engine::Vector2 ScreenPoint(engine::Vector2 canvasPoint) {
        return {270 + canvasPoint.x * 0.5f, 480 + canvasPoint.y * 0.5f};
    }
    void Down(engine::Vector2 canvasPoint) {
        rt.InjectPointerDown(ScreenPoint(canvasPoint));
        rt.RunFrames(1);
    }
    void Up(engine::Vector2 canvasPoint) {
        rt.InjectPointerUp(ScreenPoint(canvasPoint));
        rt.RunFrames(1);
    }
    void Tap(engine::Vector2 canvasPoint) {
        Down(canvasPoint);
        Up(canvasPoint);
    }

    engine::Runtime rt;
    LogCapture log;
    engine::Node* canvasNode = nullptr;
    engine::EventSystem* events = nullptr;
};
