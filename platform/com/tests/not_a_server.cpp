// Loads fine but serves nothing: registering or creating from it must fail cleanly.
extern "C" int ZvNotAServer() {
  return 0;
}
