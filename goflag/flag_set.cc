namespace goflag {}
