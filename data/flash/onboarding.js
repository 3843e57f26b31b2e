// @movie file=Flash/Output/Onboarding.swf width=1280 height=720 fps=30
// The onboarding overlay of the front end: hidden until a lesson shows it.
var lesson = root.addChild(new Sprite());
lesson.visible = false;
var panel = lesson.addChild(new Shape(640, 200, 0x202840));
panel.x = 320; panel.y = 480;
var text = lesson.addChild(new TextField());
text.x = 640; text.y = 560; text.size = 3; text.align = 'center';
root.showLesson = function (key) { text.text = key; lesson.visible = true; };
root.hideLesson = function () { lesson.visible = false; };
