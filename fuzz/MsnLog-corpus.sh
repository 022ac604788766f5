#!/bin/bash
# The MsnLog corpus is written by hand: a conversation log with every element
# kind (the one of history/MsnLogMatcherTest.cpp) and a bare declaration.
# The UrlTexts corpus: one location of each form the history viewer reads.
exit 0
