"""Run by test_mouse_camera: drops the last Python reference to a camera whose
UserMouseCamera lives on, then drives the controller (wheel, press, drag) and
prints "ok". If the controller did not keep its camera alive, the interpreter
dies on the way instead."""

import gc

import tspy


def main():
    camera = tspy.Camera()
    controller = tspy.UserMouseCamera(camera)
    del camera
    gc.collect()
    controller.process_wheel(3)
    controller.process_mouse_press(0, 0, True, True)
    controller.process_cursore_movement(10, 10)
    print("ok")


if __name__ == "__main__":
    main()
