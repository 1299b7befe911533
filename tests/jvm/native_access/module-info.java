// The application as a named module, whose name is what it enables native access for.
module example.installer {}
