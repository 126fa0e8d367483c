// The pilot's hands on the panel. A mouse holds, releases and hovers as on
// the bench. A finger taps the area under it or the nearest within reach,
// turns a knob by dragging up or down over it (a step per 16 px), and a long
// press shows the area's tooltip, since a finger cannot hover.

import {kReachCss, knobHalves, knobSteps, nearestArea} from "./touch.js";

const kLongPressMs = 500;
const kSlopCss = 8;  // a finger that moved less than this has not dragged

// surface: {element, pictureAt(clientX, clientY) -> {x, y, cssPerPixel} or null}
// send(message) -> bool; areas() -> the server's mouse areas; tip: {show(text, clientX, clientY), hide()}
export function attachPointer({surface, send, areas, tip}) {
  const element = surface.element;
  let touch = null;           // the finger's gesture in progress
  let hovering = false;       // a hover is waiting for its answer
  const mouse = (action, p) => send({x: Math.floor(p.x), y: Math.floor(p.y), action});

  element.addEventListener("contextmenu", e => e.preventDefault());
  element.addEventListener("pointerdown", e => {
    e.preventDefault();
    const p = surface.pictureAt(e.clientX, e.clientY);
    if (!p) return;
    element.setPointerCapture?.(e.pointerId);
    if (e.pointerType === "mouse") return mouse(e.button === 2 ? "right" : "hold", p);
    const target = nearestArea(areas(), p, kReachCss / p.cssPerPixel);
    touch = {id: e.pointerId, startY: e.clientY, startX: e.clientX, target, steps: 0, dragged: false,
             knob: target ? knobHalves(areas(), target.area) : null, x: e.clientX, y: e.clientY};
    touch.timer = setTimeout(() => longPress(touch), kLongPressMs);
  });
  element.addEventListener("pointermove", e => {
    if (e.pointerType === "mouse") {
      const p = surface.pictureAt(e.clientX, e.clientY);
      if (!p) return tip.hide();
      tip.at(e.clientX, e.clientY);
      if (!hovering) hovering = mouse("hover", p);
      return;
    }
    if (!touch || touch.id !== e.pointerId) return;
    if (Math.hypot(e.clientX - touch.startX, e.clientY - touch.startY) > kSlopCss) {
      touch.dragged = true;
      clearTimeout(touch.timer);
    }
    if (touch.knob) turnKnob(touch, knobSteps(touch.startY, e.clientY));
  });
  const end = e => {
    if (e.pointerType === "mouse") {
      const p = surface.pictureAt(e.clientX, e.clientY) ?? {x: 0, y: 0};
      return mouse("release", p);
    }
    if (!touch || touch.id !== e.pointerId) return;
    clearTimeout(touch.timer);
    if (!touch.dragged && !touch.pressed && touch.target && e.type === "pointerup")
      mouse("click", touch.target);
    if (touch.pressed) setTimeout(() => tip.hide(), 1500);
    touch = null;
  };
  element.addEventListener("pointerup", end);
  element.addEventListener("pointercancel", end);
  element.addEventListener("pointerleave", e => { if (e.pointerType === "mouse") tip.hide(); });

  function turnKnob(gesture, wanted) {
    for (; gesture.steps < wanted; ++gesture.steps) mouse("click", centre(gesture.knob.up));
    for (; gesture.steps > wanted; --gesture.steps) mouse("click", centre(gesture.knob.down));
  }
  function longPress(gesture) {
    if (!gesture.target) return;
    gesture.pressed = true;
    tip.at(gesture.x, gesture.y - 40);
    hovering = mouse("hover", gesture.target);
  }
  // The hover's answer, from the connection's text handler.
  return {
    hover(answer) {
      hovering = false;
      element.style.cursor = {up: "n-resize", down: "s-resize", hand: "pointer"}[answer.cursor] ?? "default";
      answer.tooltip ? tip.show(answer.tooltip) : tip.hide();
    },
    lost() { hovering = false; },
  };
}

function centre(area) {
  return {x: area.x + area.width / 2, y: area.y + area.height / 2};
}

// A tooltip box that follows the pointer.
export function tooltip(element) {
  let x = 0, y = 0;
  return {
    at(clientX, clientY) { x = clientX; y = clientY; },
    show(text) {
      element.textContent = text;
      element.style.left = Math.min(x + 14, innerWidth - element.offsetWidth - 4) + "px";
      element.style.top = Math.max(y + 14, 0) + "px";
      element.style.display = "block";
    },
    hide() { element.style.display = "none"; },
  };
}
