// The bare program of the start benchmark: an empty main, what starting any process costs here.
int wmain()
{
    return 0;
}
