# Home range (RIVO) of one reindeer from its positions by the Brownian-bridge movement model.
# Base R only. Started with the exchange folder as working folder; reads "R_RIVO_Arg.txt" there
# (key, tab, value per line), the positions of "dataFilename" (header, then name, time, easting,
# northing) and writes "resultFilename": "Sig1=<sigma1>" when sigma1 is estimated, one header
# line, then the rings of the contour at "UDContourLevel" percent of the volume, one
# "easting northing" per line and a blank line after each ring.
# gps/zkBBMM.cpp holds the same estimator in C++; keep the two in step.

readArgs <- function(path) {
  args <- list()
  for (line in readLines(path, warn = FALSE, encoding = "UTF-8")) {
    tab <- regexpr("\t", line, fixed = TRUE)
    if (tab > 0) args[[substr(line, 1, tab - 1)]] <- substr(line, tab + 1, nchar(line))
  }
  args
}

argNumber <- function(args, key) {
  v <- suppressWarnings(as.numeric(args[[key]]))
  if (length(v) != 1 || is.na(v)) stop(paste("Argument saknas eller är inget tal:", key))
  v
}

# Bridge variance at fraction alpha of a gap of T minutes.
bridgeVar <- function(T, alpha, sig1, sig2) {
  T * alpha * (1 - alpha) * sig1^2 + ((1 - alpha)^2 + alpha^2) * sig2^2
}

# Log-likelihood of sigma1: every other fix predicted from the bridge of its two neighbours.
sig1LogLik <- function(sig1, x, y, t, sig2) {
  n <- length(x)
  i <- seq(2, n - 1, by = 2)
  T <- t[i + 1] - t[i - 1]
  alpha <- (t[i] - t[i - 1]) / T
  mx <- x[i - 1] + alpha * (x[i + 1] - x[i - 1])
  my <- y[i - 1] + alpha * (y[i + 1] - y[i - 1])
  s2 <- bridgeVar(T, alpha, sig1, sig2)
  sum(-log(2 * pi * s2) - ((x[i] - mx)^2 + (y[i] - my)^2) / (2 * s2))
}

# Searched on log(sigma1) between 0.001 and 10,000.
sig1Estimate <- function(x, y, t, sig2) {
  f <- function(u) sig1LogLik(exp(u), x, y, t, sig2)
  exp(optimize(f, c(log(1e-3), log(1e4)), maximum = TRUE, tol = 1e-10)$maximum)
}

# The utilisation distribution on the grid of cell centres gx, gy (a matrix of gx by gy, summing
# to 1). Each gap is integrated by the midpoint rule in at least ten steps, more when it is long
# against the cell; each step spreads its time over the cells within 4 sigma of the bridge's mean,
# in proportion to the normal density, or into the nearest cell when no centre lies that close.
bbmmGrid <- function(x, y, t, sig1, sig2, gx, gy, cell) {
  nx <- length(gx)
  ny <- length(gy)
  ud <- matrix(0, nx, ny)
  e0 <- gx[1] - cell / 2
  n0 <- gy[1] - cell / 2
  total <- t[length(t)] - t[1]
  for (s in seq_len(length(x) - 1)) {
    T <- t[s + 1] - t[s]
    dx <- x[s + 1] - x[s]
    dy <- y[s + 1] - y[s]
    steps <- max(10, ceiling(2 * sqrt(dx^2 + dy^2) / cell))
    w <- T / steps
    for (k in seq_len(steps)) {
      alpha <- (k - 0.5) / steps
      mx <- x[s] + alpha * dx
      my <- y[s] + alpha * dy
      s2 <- bridgeVar(T, alpha, sig1, sig2)
      r <- 4 * sqrt(s2)
      i1 <- max(1, ceiling((mx - r - e0) / cell + 0.5))
      i2 <- min(nx, floor((mx + r - e0) / cell + 0.5))
      j1 <- max(1, ceiling((my - r - n0) / cell + 0.5))
      j2 <- min(ny, floor((my + r - n0) / cell + 0.5))
      done <- FALSE
      if (i1 <= i2 && j1 <= j2) {
        d2 <- outer((gx[i1:i2] - mx)^2, (gy[j1:j2] - my)^2, "+")
        dens <- exp(-d2 / (2 * s2))
        dens[d2 > r^2] <- 0
        sdens <- sum(dens)
        if (sdens > 0) {
          ud[i1:i2, j1:j2] <- ud[i1:i2, j1:j2] + w * dens / sdens
          done <- TRUE
        }
      }
      if (!done) {
        i <- min(nx, max(1, floor((mx - e0) / cell) + 1))
        j <- min(ny, max(1, floor((my - n0) / cell) + 1))
        ud[i, j] <- ud[i, j] + w
      }
    }
  }
  ud / total
}

# The density whose upper set holds the level's share of the volume.
volumeThreshold <- function(ud, level) {
  v <- sort(as.vector(ud), decreasing = TRUE)
  k <- which(cumsum(v) >= level / 100 * sum(v))[1]
  if (is.na(k)) k <- length(v)
  thr <- v[k]
  if (thr <= 0) thr <- min(v[v > 0]) / 2
  thr
}

main <- function() {
  args <- readArgs("R_RIVO_Arg.txt")
  sig1 <- argNumber(args, "sig1")
  sig2 <- argNumber(args, "sig2")
  calc <- argNumber(args, "calculateSig1") == 1
  e0 <- argNumber(args, "gridOrigoE")
  n0 <- argNumber(args, "gridOrigoN")
  nx <- argNumber(args, "gridDimE")
  ny <- argNumber(args, "gridDimN")
  cell <- argNumber(args, "gridCellSize")
  level <- argNumber(args, "UDContourLevel")
  if (nx < 2 || ny < 2 || cell <= 0) stop("Gridet är för litet")

  d <- read.table(args[["dataFilename"]], header = TRUE, quote = "\"", comment.char = "",
                  stringsAsFactors = FALSE, colClasses = c("character", "character", "numeric", "numeric"),
                  encoding = "UTF-8")
  tm <- as.POSIXct(d[[2]], format = "%Y-%m-%d %H:%M:%S", tz = "UTC")
  ok <- !is.na(tm) & !is.na(d[[3]]) & !is.na(d[[4]])
  d <- d[ok, ]
  tm <- tm[ok]
  o <- order(tm)
  x <- d[[3]][o]
  y <- d[[4]][o]
  t <- as.numeric(difftime(tm[o], tm[o][1], units = "mins"))
  keep <- c(TRUE, diff(t) > 0)
  x <- x[keep]
  y <- y[keep]
  t <- t[keep]
  if (length(x) < 2) stop("För få positioner")

  out <- character(0)
  if (calc) {
    # The estimate predicts every other fix from its two neighbours: it needs three.
    if (length(x) < 3) stop("För få positioner för att beräkna sigma1 (minst tre)")
    sig1 <- sig1Estimate(x, y, t, sig2)
    out <- sprintf("Sig1=%.6f", sig1)
  }
  gx <- e0 + (seq_len(nx) - 0.5) * cell
  gy <- n0 + (seq_len(ny) - 0.5) * cell
  ud <- bbmmGrid(x, y, t, sig1, sig2, gx, gy, cell)
  rings <- contourLines(gx, gy, ud, levels = volumeThreshold(ud, level))
  out <- c(out, "\"Easting\" \"Northing\"")
  for (r in rings) {
    rx <- r$x
    ry <- r$y
    if (rx[1] != rx[length(rx)] || ry[1] != ry[length(ry)]) {
      rx <- c(rx, rx[1])
      ry <- c(ry, ry[1])
    }
    out <- c(out, sprintf("%.3f %.3f", rx, ry), "")
  }
  writeLines(out, args[["resultFilename"]], useBytes = TRUE)
}

# The reason alone on the last line of the error output, for the program's log.
tryCatch(main(), error = function(e) {
  message(conditionMessage(e))
  quit(save = "no", status = 1)
})
