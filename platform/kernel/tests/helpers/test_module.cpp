// A shared library for the module tests: loaded from a test's program folder through LoadLibrary.

extern "C" {

int g_test_module_loads = 0;

__attribute__((constructor)) static void CountLoad() { ++g_test_module_loads; }

int TestModuleAdd(int a, int b) { return a + b; }

int TestModuleLoads() { return g_test_module_loads; }

}
